#pragma once
// The two first-run steps: the language step and the welcome step. They only report the
// choice; the root stores it. Each button acts once.
#include <QWidget>
#include <functional>

#include "l10n/languages.h"

class QPushButton;

namespace velorin {

enum class StartStep { language, welcome, ready };

// language while no language was ever chosen, else welcome until the welcome step is finished.
StartStep startStepFor(bool uiLanguageChosen, bool welcomeSeen);

class LanguageStartScreen : public QWidget {
    Q_OBJECT
public:
    explicit LanguageStartScreen(std::function<void(UiLanguage)> onChoose, QWidget* parent = nullptr);

private:
    void choose(UiLanguage language);

    std::function<void(UiLanguage)> _onChoose;
    bool _chosen = false;
};

class WelcomeStartScreen : public QWidget {
    Q_OBJECT
public:
    WelcomeStartScreen(UiLanguage language, std::function<void()> onCreateProfile, std::function<void()> onNotNow,
                       QWidget* parent = nullptr);

private:
    void act(const std::function<void()>& action);

    std::function<void()> _onCreateProfile;
    std::function<void()> _onNotNow;
    bool _acted = false;
    QList<QPushButton*> _buttons;
};

}  // namespace velorin
