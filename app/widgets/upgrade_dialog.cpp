/*
 * Builds an update prompt as an overlay card whose labels and buttons depend on the decision:
 * which buttons appear, whether a store link exists and whether the prompt is required. Each
 * button, and any dismiss an optional prompt allows, ends in _finish. _finish closes the overlay,
 * emits finished and deletes the dialog later. showUpgradeDialog wraps open and awaits that signal
 * as a coroutine result.
 */
#include "widgets/upgrade_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "services/signal_or_gone.h"
#include "theme/text_scale_service.h"
#include "widgets/dialog_fit.h"

namespace velorin {

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);  // notes come from the cloud
    label->setWordWrap(true);
    return label;
}

}  // namespace

UpgradeDialog::UpgradeDialog(QWidget* host, const UpdateDecision& decision, const UpgradeTexts& texts)
    : Overlay(host), _required(decision.prompt == UpdatePrompt::required), _panel(new QFrame(this)) {
    setObjectName(QStringLiteral("upgrade-dialog"));
    _panel->setProperty("role", QStringLiteral("card"));
    _panel->setAttribute(Qt::WA_StyledBackground);
    // Long notes or large text scroll inside the card when the window is short.
    auto* column = new QVBoxLayout(scrolledBody(_panel));
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(0);

    auto* title = plainLabel(texts.title, _panel);
    title->setObjectName(QStringLiteral("upgrade-title"));
    applyFont(title, 22, 500);
    column->addWidget(title);
    column->addSpacing(16);

    const QString notes = decision.notes.trimmed();
    // Notes made only of whitespace count as blank after trimming, so they get the fallback text
    // too.
    auto* body = plainLabel(notes.isEmpty() ? texts.fallbackBody : notes, _panel);
    body->setObjectName(QStringLiteral("upgrade-body"));
    applyFont(body, 14);
    column->addWidget(body);
    if (!decision.storeUrl) {
        column->addSpacing(12);
        auto* noLink = plainLabel(texts.noLink, _panel);
        noLink->setObjectName(QStringLiteral("upgrade-no-link"));
        noLink->setProperty("role", QStringLiteral("muted"));
        applyFont(noLink, 14);
        column->addWidget(noLink);
    }

    QLayout* actions = dialogActions();
    // A required prompt gets no "Later" button, so the reader cannot put it off.
    if (!_required) {
        auto* later = new QPushButton(texts.later, _panel);
        later->setObjectName(QStringLiteral("upgrade-later"));
        later->setProperty("kind", QStringLiteral("text"));
        applyFont(later, 14, 500);
        connect(later, &QPushButton::clicked, this, [this] { _finish(true); });
        actions->addWidget(later);
    }
    if (decision.storeUrl) {
        auto* open = new QPushButton(texts.update, _panel);
        open->setObjectName(QStringLiteral("upgrade-open"));
        open->setProperty("kind", QStringLiteral("filled"));
        applyFont(open, 14, 500);
        connect(open, &QPushButton::clicked, this, [this] { _finish(false); });
        actions->addWidget(open);
    }
    // A required prompt without a store link has neither button, so the action layout was never
    // added; it is deleted here because no widget owns it.
    if (actions->count() > 0) {
        column->addSpacing(24);
        column->addLayout(actions);
    } else {
        delete actions;
    }
}

UpgradeDialog* UpgradeDialog::open(QWidget* from, const UpdateDecision& decision, const UpgradeTexts& texts) {
    auto* dialog = new UpgradeDialog(overlayHost(from), decision, texts);
    dialog->showOverlay();
    dialog->setFocus();
    return dialog;
}

QWidget* UpgradeDialog::panel() const { return _panel; }

void UpgradeDialog::dismiss() {
    if (_required) return;  // neither a tap outside nor the back action closes it
    _finish(false);
}

void UpgradeDialog::_finish(bool later) {
    // A click that comes when the overlay is not open neither emits finished again nor schedules a
    // second delete.
    if (!_open) return;
    Overlay::dismiss();
    emit finished(later);
    // Deleted only after the emit, so slots connected to finished can still reach the dialog while
    // they run.
    deleteLater();
}

void UpgradeDialog::layoutPanel() {
    const QRect place = dialogPanelPlace(rect(), _panel, 400);
    _panel->setFixedSize(place.size());
    _panel->move(place.topLeft());
}

QCoro::Task<bool> showUpgradeDialog(QWidget* context, UpdateDecision decision, UpgradeTexts texts) {
    // A missing context or a decision without a prompt returns false at once, without building
    // anything.
    if (decision.prompt == UpdatePrompt::none || !context) co_return false;
    UpgradeDialog* dialog = UpgradeDialog::open(context, decision, texts);
    // The dialog deletes itself after emitting finished, so the result comes from the signal's
    // argument and not from the dialog.
    const bool later = co_await signalOrGone(dialog, &UpgradeDialog::finished);
    co_return later;
}

}  // namespace velorin
