#pragma once

#include "GitHubSheets.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

class AppState;
struct AppServices;
class CommitMessageGenerator;
class ErrorBanner;
class MainWindowViewModel;
class QDialog;
class QStackedWidget;
class QWidget;
class TipOfTheDayManager;

/// One main window: toolbar, sidebar and detail column (with breadcrumb bar and status bar) in
/// Code Mode, the board in Zelto Mode, and the window's sheets. Owns its MainWindowViewModel
/// (and through it the window's RepositoryViewModel, WindowState, dictation backend and
/// identifier); shares the application's one AppState.
class ContentView : public QMainWindow {
    Q_OBJECT
public:
    /// A window on the application's state and services (both outlive it). `tips` is the
    /// application's tip of the day (not owned); without one the window shows no tips of its own.
    ContentView(AppState &appState, const AppServices &services, TipOfTheDayManager *tips = nullptr,
                QWidget *parent = nullptr);
    ~ContentView() override;

    /// Loads `folder` in this window (the window factory's start folder).
    void openRepository(const QString &folder);
    /// What the GitHub dialogs use; no account service outside the application (view tests).
    GitHubSheets::Services gitHubSheetServices() const;

    MainWindowViewModel &model() const { return *m_model; }

protected:
    void showEvent(QShowEvent *event) override;
    /// A window with a commit under way asks first (MainWindowViewModel::mayClose()).
    void closeEvent(QCloseEvent *event) override;

private:
    struct SheetBinding {
        std::function<bool()> isRaised;
        std::function<void()> lower;
        std::function<QDialog *()> make;
        QPointer<QDialog> dialog;
    };

    void sync();
    void syncSheets();
    void addSheet(const QString &name, std::function<bool()> isRaised, std::function<void()> lower,
                  std::function<QDialog *()> make);

    const AppServices &m_services;
    std::unique_ptr<MainWindowViewModel> m_model;
    std::unique_ptr<CommitMessageGenerator> m_defaultGenerator;
    CommitMessageGenerator *m_generator = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_codePage = nullptr;
    QWidget *m_zeltoPage = nullptr;
    QWidget *m_breadcrumb = nullptr;
    ErrorBanner *m_errorBanner = nullptr;
    QList<SheetBinding> m_sheets;
    bool m_syncingSheets = false;
    bool m_appeared = false;
};
