#pragma once
// The alert that a newer version of the app exists: release notes, a button to the store page
// and, for an optional update, one to put it off. It knows nothing of versions; the caller gives
// the decision and every text, and opens the link itself. UI thread only.
#include <QCoroTask>
#include <optional>

#include "services/version_policy.h"
#include "widgets/overlay.h"

class QFrame;

namespace velorin {

struct UpgradeTexts {
    QString fallbackBody;  // shown when the notes are blank
    QString later;
    QString title;
    QString noLink;  // shown when there is no store link
    QString update;
};

// A dialog over the window's page. An optional one closes on a tap outside it or the back
// action (as "Update": false); a required one only through its button, and without a store link
// it cannot be closed at all.
class UpgradeDialog : public Overlay {
    Q_OBJECT
public:
    UpgradeDialog(QWidget* host, const UpdateDecision& decision, const UpgradeTexts& texts);
    // Builds and shows it over the window of `from`; it deletes itself once closed.
    static UpgradeDialog* open(QWidget* from, const UpdateDecision& decision, const UpgradeTexts& texts);

    bool isRequired() const { return _required; }
    // The card that holds the texts and buttons.
    QWidget* panel() const;
    void dismiss() override;

signals:
    // true: "Later"; false: "Update" or closed otherwise.
    void finished(bool later);

protected:
    void layoutPanel() override;

private:
    void _finish(bool later);

    bool _required;
    QFrame* _panel;
};

// Shows the dialog over the window of `context` and gives what the reader chose (see
// UpgradeDialog::finished). A decision without a prompt shows nothing and gives false. Ends with
// OwnerGone when the dialog goes unanswered with its window.
QCoro::Task<bool> showUpgradeDialog(QWidget* context, UpdateDecision decision, UpgradeTexts texts);

}  // namespace velorin
