#pragma once
// Widget-test helpers: find widgets by their automation keys and press them as a user would.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/bible_chapter_text.h"

namespace velorin::test {

// The first visible widget with this key under `root` (a hidden one when none is visible).
template <typename T = QWidget>
T* findKey(const QObject* root, const QString& key) {
    for (T* w : root->findChildren<T*>(key))
        if (w->isVisible()) return w;
    return root->findChild<T*>(key);
}

// Whether a user could press `w` now: shown, enabled and not covered at its centre.
::testing::AssertionResult reachable(QWidget* w, const QString& key = {});

// Presses the widget with a real mouse click; fails the test (and returns false) when it is
// missing, hidden, disabled or covered by another widget.
bool tap(const QObject* root, const QString& key);
bool tap(QWidget* w);

// A row of a list view found by its automation key (the model's kRowKeyRole).
struct ViewRow {
    QAbstractItemView* view = nullptr;
    QModelIndex index;
    explicit operator bool() const { return view && index.isValid(); }
    // The row's rectangle in the view's viewport.
    QRect rect() const { return view->visualRect(index); }
    QVariant data(int role) const { return index.data(role); }
};
ViewRow findRow(const QObject* root, const QString& key);

// Scrolls the row into view and clicks it with a real mouse click at `at` inside the row (its
// centre by default); fails the test when the row is missing or its view is hidden or covered.
bool tapRow(const QObject* root, const QString& key, std::optional<QPoint> at = std::nullopt);

// A verse of a chapter text view found by its automation key: "verse-<label>" is its number
// cell, "verse-row-<label>" its row (number and text); repeated labels end in "#2", "#3"...
// Only the reader's base column carries the keys.
struct VerseSpot {
    BibleChapterText* view = nullptr;
    int index = -1;
    QRect rect;  // in the view
    explicit operator bool() const { return view && index >= 0; }
    // The spot's rectangle in another widget's coordinates.
    QRect rectIn(const QWidget* other) const;
};
VerseSpot findVerse(const QObject* root, const QString& key);

// Scrolls the verse to the middle of its reader and clicks it with a real mouse click at `at`
// inside the spot (its centre by default); fails the test when it is missing, hidden or covered.
bool tapVerse(const QObject* root, const QString& key, std::optional<QPoint> at = std::nullopt);

// Turns the interface animations on for one test (the test program runs without them).
struct WithAnimations {
    WithAnimations() { QApplication::setEffectEnabled(Qt::UI_General, true); }
    ~WithAnimations() { QApplication::setEffectEnabled(Qt::UI_General, false); }
    WithAnimations(const WithAnimations&) = delete;
    WithAnimations& operator=(const WithAnimations&) = delete;
};

// Waits until `condition` holds, processing events; false after `timeoutMs`.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// The widget with this key once it exists and is visible (nullptr after the timeout).
template <typename T = QWidget>
T* waitForKey(const QObject* root, const QString& key, int timeoutMs = 5000) {
    T* found = nullptr;
    waitUntil([&] { return (found = findKey<T>(root, key)) && found->isVisible(); }, timeoutMs);
    return found && found->isVisible() ? found : nullptr;
}

}  // namespace velorin::test
