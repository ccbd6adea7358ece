#pragma once
// A row of segments of which exactly one is chosen (language, brightness). Side by side while
// they fit; stacked, each full width, when the width is too small for them at the text size in
// force, so no segment is ever cut off. The chosen one is filled by the style sheet.
#include <QWidget>

class QBoxLayout;
class QButtonGroup;
class QPushButton;

namespace velorin {

class SegmentRow : public QWidget {
    Q_OBJECT
public:
    explicit SegmentRow(QWidget* parent = nullptr);

    QPushButton* addSegment(const QString& key, const QString& text, bool checked);
    bool stacked() const { return _stacked; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void _arrange();
    void _mark();

    QBoxLayout* _layout;
    QButtonGroup* _group;
    QList<QPushButton*> _segments;
    bool _stacked = false;
};

}  // namespace velorin
