/*
 * Builds the rights statement as one zero-margin column. A header holds the logo, the name and an
 * edition line; when full is set, the Mongolian and English notices, contact lines with a mail
 * link and notes on the English Bibles follow. Helper functions make the plain labels and the
 * selectable rich-text notice labels. makeCopyrightPage puts a full statement in a scroll area
 * under a page frame with a back lead. The notice texts are static functions, so they can be read
 * without building the widget.
 */
#include "widgets/copyright_statement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "app_platform.h"
#include "build_settings.h"
#include "theme/app_theme.h"
#include "theme/text_scale_service.h"
#include "widgets/app_bar.h"
#include "widgets/page_frame.h"
#include "widgets/brand_logo.h"

namespace velorin {
namespace {

// Plain text format shows any markup characters literally. Wrapping is on unless the caller turns
// it off.
QLabel* textLabel(const QString& text, const TextStyle& style, QWidget* parent, bool wrap = true) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    applyFont(label, style);
    return label;
}

// Selectable legal text with a line height of 1.45.
QLabel* legalText(const QStringList& paragraphs, QWidget* parent) {
    // Each paragraph is HTML-escaped because the label is rich text, which it must be for the div
    // to carry the 145% line height. The paragraphs are joined with single line breaks.
    QStringList escaped;
    for (const QString& p : paragraphs) escaped << p.toHtmlEscaped();
    auto* label = new QLabel(QStringLiteral("<div style=\"line-height:145%\">%1</div>").arg(escaped.join(QStringLiteral("<br>"))),
                             parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    // Mouse and keyboard selection both let the notice be copied; the I-beam cursor matches that.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setCursor(Qt::IBeamCursor);
    applyFont(label, 14);
    return label;
}

// The holder's e-mail address as a link that opens a mail message.
class MailLink : public QLabel {
public:
    MailLink(const QString& address, QWidget* parent) : QLabel(address, parent), _address(address) {
        setObjectName(QStringLiteral("copyright-contact-email"));
        setTextFormat(Qt::PlainText);
        setProperty("role", QStringLiteral("link"));
        setCursor(Qt::PointingHandCursor);
        // The 6-pixel top and bottom margins make the area that takes the click taller than the
        // text.
        setContentsMargins(0, 6, 0, 6);
        applyFont(this, 14, 600);
        // The underline is added to the font that applyFont set, so it must come after that call.
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
    }

protected:
    // A release of any mouse button over the label opens the link. The address becomes the path of
    // a mailto URL, which is handed to openExternalUrl.
    void mouseReleaseEvent(QMouseEvent*) override {
        QUrl url;
        url.setScheme(QStringLiteral("mailto"));
        url.setPath(_address);
        openExternalUrl(url);
    }

private:
    QString _address;
};

}  // namespace

QString CopyrightStatement::mongolianNotice() {
    return QStringLiteral(
        "Энэхүү орчуулгын бүх эрх хуулиар хамгаалагдсан. Эрх эзэмшигчийн бичгээр өгсөн зөвшөөрөлгүйгээр "
        "орчуулгын аль ч хэсгийг дахин хэвлэх, компьютерийн системд хадгалах, олон нийтийн мэдээллийн "
        "хэрэгслээр дамжуулах, үзүүлбэр, танилцуулгад ашиглах, кино, видео, радио болон телевизийн "
        "сурталчилгаанд ашиглах, вэб сайтад байршуулах, бусад ямар нэгэн хэлбэрээр иш татах, компьютер, "
        "кассет, хувилагч болон бусад төхөөрөмжөөр эх хэлбэрээр нь эсвэл өөрчилж хуулбарлах, мөн "
        "сурталчилгааны зорилгоор ном, сонин, сэтгүүл, гарын авлага болон бусад хэвлэлд оруулахыг "
        "хориглоно. Орчуулгыг ашиглах хүсэлтийг эрх эзэмшигчид шууд бичгээр гаргана; зөвшөөрлийг зөвхөн "
        "бичгээр олгоно.");
}

QString CopyrightStatement::englishNotice() {
    return QStringLiteral(
        "This translation is protected by international copyright laws. Without the written permission of "
        "the copyright holders it is forbidden to print any part of it, to store it electronically by any "
        "means, to use it in any media, film, video, radio, television or web site or to quote it in any "
        "way, to use it on a computer or cassette, to copy it by any method, to alter it in any way, or to "
        "use any part of it in any book, newspaper, magazine, hand-out or other production. Permission is "
        "granted at the discretion of the copyright holders, and all communication with them must be in "
        "writing.");
}

CopyrightStatement::CopyrightStatement(bool full, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("copyright-statement"));
    // The text styles are read from the current theme only once, when the widget is built.
    const TextTheme text = currentTheme().text;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setSpacing(14);
    header->addWidget(new BrandLogo(48, this), 0, Qt::AlignTop);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    names->addWidget(textLabel(QStringLiteral("Velorin"), text.titleLarge, this));
    names->addWidget(textLabel(QStringLiteral("Velorin 2015 · Kestrova"), text.bodySmall, this));
    header->addLayout(names, 1);
    column->addLayout(header);
    // With full false, the widget ends after the header.
    if (!full) return;

    // heading adds the space above a section title and then the title label; the caller adds the
    // gap below it.
    auto heading = [&](const QString& title, int spaceBefore, const TextStyle& style) {
        column->addSpacing(spaceBefore);
        column->addWidget(textLabel(title, style, this));
    };
    // A copy of bodyMedium at weight 600, used for the two language headings.
    TextStyle strong = text.bodyMedium;
    strong.weight = 600;

    heading(QStringLiteral("Монгол"), 24, strong);
    column->addSpacing(8);
    auto* mongolian = legalText({QStringLiteral("© Kestrova, 1989, 1990, 1992, 2015"),
                                 QStringLiteral("И-мэйл хаяг: ") + settings::copyrightEmail, mongolianNotice()},
                                this);
    // The object names tell the two notice labels apart.
    mongolian->setObjectName(QStringLiteral("copyright-mongolian"));
    column->addWidget(mongolian);

    heading(QStringLiteral("English"), 20, strong);
    column->addSpacing(8);
    auto* english = legalText({englishNotice()}, this);
    english->setObjectName(QStringLiteral("copyright-english"));
    column->addWidget(english);

    heading(QStringLiteral("Contact · Холбоо барих"), 24, text.titleLarge);
    column->addSpacing(8);
    column->addWidget(textLabel(QStringLiteral("Bible text and copyright questions: Kestrova"), text.bodyMedium, this));
    column->addWidget(
        textLabel(QStringLiteral("Библийн эх бичвэр, зохиогчийн эрхийн асуудлаар: Kestrova"), text.bodyMedium, this));
    column->addSpacing(4);
    // Left alignment keeps the link only as wide as its text, so clicks beside it in the column do
    // nothing.
    column->addWidget(new MailLink(settings::copyrightEmail, this), 0, Qt::AlignLeft);

    heading(QStringLiteral("English Bibles"), 28, text.titleLarge);
    const QString lines[] = {
        QStringLiteral("Berean Standard Bible (BSB). Public domain."),
        QStringLiteral("World English Bible (WEB). Public domain."),
        QStringLiteral("King James Version (KJV). Public domain in most countries. In the United Kingdom, the "
                       "Crown's letters patent applies."),
        QStringLiteral("In the United Kingdom the King James Version text is under Crown copyright, protected by "
                       "royal letters patent (Crown patent)."),
    };
    // Each note gets 8 pixels of space above it.
    for (const QString& line : lines) {
        column->addSpacing(8);
        column->addWidget(textLabel(line, text.bodyMedium, this));
    }
}

QWidget* makeCopyrightPage(const QString& title, QWidget* parent) {
    auto* page = new QWidget(parent);
    const PageFrame frame = buildPageFrame(page, QString(), PageLead::back, title);
    auto* layout = frame.column;
    auto* scroll = new QScrollArea(page);
    // A resizable scroll widget keeps the body at the viewport's width, so the statement wraps
    // instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    // The body is marked transparent so that the page background shows through.
    body->setProperty("transparent", true);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(20, 20, 20, 20);
    bodyLayout->addWidget(new CopyrightStatement(true, body));
    // The stretch keeps the statement at the top when the page is taller than the statement.
    bodyLayout->addStretch();
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
    return page;
}

}  // namespace velorin
