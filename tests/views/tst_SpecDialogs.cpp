// The create-spec and customisation sheets as widgets: the pickers, the state of their buttons,
// and the road from the toolbar's New Spec to the new spec and plan in the tree.
#include "support/QtTestMain.h"
#include <ContentView.h>
#include <WindowManagement/AppState.h>
#include <Services/DictationBackend.h>
#include <Services/Logger.h>
#include <Services/Preferences.h>
#include <support/TestServices.h>
#include <ViewModels/MainWindow/MainWindowViewModel.h>
#include <ViewModels/MainWindow/RepositoryViewModel.h>
#include <ViewModels/Specs/CreateSpecViewModel.h>
#include <ViewModels/Specs/TemplateCustomizationViewModel.h>
#include <ViewModels/Tree/FileTreeModel.h>
#include <Views/Specs/BusyOverlay.h>
#include <Views/Specs/SpecLibraryDialog.h>
#include <Views/Specs/SpecTileGrid.h>
#include <Views/Specs/TemplateCustomizationDialog.h>
#include <Views/Tree/FileTreeView.h>
#include <Views/Editor/MarkdownEditorView.h>
#include <Views/Terminal/TerminalPanel.h>
#include <Views/Common/ScreenFit.h>
#include <support/FakeClock.h>
#include <support/FakeHttpServer.h>
#include <Services/AnthropicClient.h>
#include <Services/NetworkActivityTracker.h>
#include <Services/TokenUsageTracker.h>
#include <Security/APIKeyAccounts.h>
#include <Security/SecretStore.h>
#include <Security/UnifiedKeychainManager.h>
#include <support/GitRepoFixture.h>
#include <support/ScreenFitCheck.h>
#include <support/ScriptedPrompter.h>
#include <support/TabStops.h>

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

class tst_SpecDialogs : public QObject {
    Q_OBJECT
private:
    SpecDialogServices services()
    {
        SpecDialogServices s;
        s.preferences = m_prefs.get();
        s.clock = &m_clock;
        s.dictation = m_dictation.get();
        s.logger = &TestServices::processLog();
        s.prompter = &m_prompter;
        return s;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_prefs = std::make_unique<Preferences>(m_dir->filePath("prefs.json"));
        m_prefs->setValue("OperationMode", "Code Mode");
        m_dictation = DictationBackend::createDefault();
    }

    void pickersCreateAndTheBusyCover()
    {
        QStringList created;
        SpecLibraryDialog dialog(services(), m_dir->path(),
                                 [&](const QString &name, const QString &focus, const QString &key, bool enhanced) {
                                     created << name << focus << key << (enhanced ? "true" : "false");
                                 });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *create = dialog.findChild<QPushButton *>("createButton");
        auto *dictate = dialog.findChild<QPushButton *>("dictationButton");
        QVERIFY(!create->isEnabled());
        QVERIFY(!dictate->isEnabled());
        QCOMPARE(dictate->toolTip(), m_dictation->unavailableReason());

        QTest::keyClicks(dialog.findChild<QLineEdit *>("specName"), "Login");
        QTest::keyClicks(dialog.findChild<QPlainTextEdit *>("specFocus"), "sign in");
        QVERIFY(create->isEnabled());

        auto *pickers = dialog.findChild<QStackedWidget *>();
        auto *categories = dialog.findChild<SpecTileGrid *>("categoryGrid");
        QCOMPARE(pickers->currentWidget(), static_cast<QWidget *>(categories));
        QTest::mouseClick(categories->tileButton("3"), Qt::LeftButton); // Coding
        auto *templates = dialog.findChild<SpecTileGrid *>("templateGrid");
        QVERIFY(templates->isVisible());
        QVERIFY(templates->tileButton("automation"));
        QVERIFY(!templates->tileButton("unit-tests"));
        QTest::mouseClick(templates->tileButton("roadmap"), Qt::LeftButton);
        QCOMPARE(dialog.viewModel().templateKey(), QString("roadmap"));

        QTest::mouseClick(create, Qt::LeftButton);
        auto *cover = dialog.findChild<BusyOverlay *>();
        QVERIFY(cover->isVisible());
        QVERIFY(!create->isEnabled());
        QVERIFY(!dialog.findChild<QPushButton *>("cancelButton")->isEnabled());
        QVERIFY(created.isEmpty());
        m_clock.advance(CreateSpecViewModel::plainDelayMs);
        QCOMPARE(created, (QStringList{"Login", "sign in", "roadmap", "false"}));
        QVERIFY(!dialog.isVisible());
    }

    // The cards say which is chosen and that the others can be; what Create uses shows before
    // any pick; the cards come before Create in Tab order, and the focused one has a ring.
    // While the server holds the focus's expansion, the cover offers Cancel and gives it the
    // keyboard: it ends the request at once and the dialog says so, with what was typed kept.
    void theCoverCancelsAnEnhancementTheServerHolds()
    {
        FakeHttpServer server;
        FakeHttpServer::Reply held;
        held.headers = {{"content-type", "application/json"}, {"content-length", "2"}};
        held.chunks = {"{", "}"};
        held.chunkDelayMs = 600'000;
        server.enqueue(held);
        InMemorySecretStore secrets;
        UnifiedKeychainManager keychain{UnifiedKeychainManager::application(secrets)};
        keychain.saveAPIKey("sk-ant-test-0123456789", APIKeyAccounts::rawValue(APIKeyType::anthropic));
        APIKeyState keyState{keychain};
        TokenUsageTracker usage{*m_prefs, m_clock};
        NetworkActivityTracker activity{m_clock};
        AnthropicClient client({.keychain = &keychain,
                                .tracker = usage,
                                .preferences = *m_prefs,
                                .clock = m_clock,
                                .logger = TestServices::processLog(),
                                .apiRoot = server.url(),
                                .keyState = &keyState});
        SpecDialogServices s = services();
        s.client = &client;
        s.keyState = &keyState;
        s.tracker = &activity;
        QStringList created;
        SpecLibraryDialog dialog(s, m_dir->path(), [&](const QString &name, const QString &, const QString &, bool) {
            created << name;
        });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClicks(dialog.findChild<QLineEdit *>("specName"), "Login");
        QTest::keyClicks(dialog.findChild<QPlainTextEdit *>("specFocus"), "sign in");
        auto *enhance = dialog.findChild<QCheckBox *>("aiEnhanceToggle");
        if (!enhance->isChecked())
            enhance->click();
        auto *create = dialog.findChild<QPushButton *>("createButton");
        create->click();
        QVERIFY(server.waitForRequests(1));

        auto *cover = dialog.findChild<BusyOverlay *>();
        QVERIFY(cover->isVisible());
        QPushButton *cancel = cover->cancelButton();
        QVERIFY(cancel->isVisible());
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget *>(cancel));
        QCOMPARE(QAccessible::queryAccessibleInterface(cancel)->text(QAccessible::Name), QString("Cancel"));
        QTest::keyClick(cancel, Qt::Key_Space);

        QVERIFY(!cover->isVisible());
        QVERIFY(dialog.isVisible());
        QVERIFY(created.isEmpty());
        auto *outcome = dialog.findChild<QLabel *>("creationOutcome");
        QVERIFY(outcome->isVisible());
        QVERIFY2(outcome->text().startsWith("AI enhancement cancelled"), qPrintable(outcome->text()));
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget *>(create));
        QCOMPARE(dialog.findChild<QLineEdit *>("specName")->text(), QString("Login"));
        QTRY_VERIFY_WITH_TIMEOUT(client.findChildren<MessagesExchange *>(Qt::FindDirectChildrenOnly).isEmpty(), 10000);
    }

    void theCardsSayWhichIsChosenAndComeBeforeCreate()
    {
        SpecLibraryDialog dialog(services(), m_dir->path(), [](const QString &, const QString &, const QString &, bool) {});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto *choice = dialog.findChild<QLabel *>("templateChoice");
        QVERIFY(choice->isVisible());
        QCOMPARE(choice->text(), QString("Template: Default Spec, used until a template is picked"));
        QTest::keyClicks(dialog.findChild<QLineEdit *>("specName"), "Login");
        QTest::keyClicks(dialog.findChild<QPlainTextEdit *>("specFocus"), "sign in");
        auto *categories = dialog.findChild<SpecTileGrid *>("categoryGrid");
        QAccessibleInterface *coding = QAccessible::queryAccessibleInterface(categories->tileButton("3"));
        QVERIFY(coding->state().checkable && !coding->state().checked);

        QTest::mouseClick(categories->tileButton("3"), Qt::LeftButton);
        auto *templates = dialog.findChild<SpecTileGrid *>("templateGrid");
        QTRY_VERIFY(templates->tileButton("roadmap")->isVisible());
        QTest::mouseClick(templates->tileButton("roadmap"), Qt::LeftButton);
        QAccessibleInterface *roadmap = QAccessible::queryAccessibleInterface(templates->tileButton("roadmap"));
        QAccessibleInterface *automation = QAccessible::queryAccessibleInterface(templates->tileButton("automation"));
        QVERIFY(roadmap->state().checkable && roadmap->state().checked);
        QVERIFY(automation->state().checkable && !automation->state().checked);
        // A second click leaves the choice as the model keeps it.
        QTest::mouseClick(templates->tileButton("roadmap"), Qt::LeftButton);
        QVERIFY(roadmap->state().checked);
        QVERIFY(choice->text().startsWith("Template: "));
        QVERIFY(choice->text() != QString("Template: Default Spec, used until a template is picked"));

        // Tab from the last card reaches Create's row, not the top of the dialog; from Back it
        // reaches the first card.
        auto *back = dialog.findChild<QPushButton *>("backToCategories");
        back->setFocus();
        QTest::keyClick(back, Qt::Key_Tab);
        QVERIFY2(qobject_cast<QToolButton *>(dialog.focusWidget())
                     && templates->isAncestorOf(dialog.focusWidget()),
                 qPrintable(dialog.focusWidget()->objectName()));
        QWidget *card = dialog.focusWidget();
        const QImage unfocused = templates->tileButton("automation")->grab().toImage();
        templates->tileButton("automation")->setFocus();
        const QImage focused = templates->tileButton("automation")->grab().toImage();
        QVERIFY2(focused.pixelColor(1, focused.height() / 2) != unfocused.pixelColor(1, unfocused.height() / 2),
                 "the focused card shows a ring");
        card->setFocus();
        QWidget *at = card;
        for (int i = 0; i < 40 && templates->isAncestorOf(at); ++i) {
            QTest::keyClick(at, Qt::Key_Tab);
            at = dialog.focusWidget();
        }
        QCOMPARE(at->objectName(), QString("customizeTemplatesButton"));
        QTest::keyClick(at, Qt::Key_Tab);
        QCOMPARE(dialog.focusWidget()->objectName(), QString("createButton"));
    }

    // Every Tab stop of Create New Spec, on the categories and on a category's templates, and of
    // Customize Templates, is a control a user sees and a screen reader names.
    void everyTabStopIsSeenAndNamed()
    {
        SpecLibraryDialog dialog(services(), m_dir->path(), [](const QString &, const QString &, const QString &, bool) {});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClicks(dialog.findChild<QLineEdit *>("specName"), "Login");
        QStringList faults = tabStopFaults(&dialog);
        auto *categories = dialog.findChild<SpecTileGrid *>("categoryGrid");
        QTest::mouseClick(categories->tileButton("3"), Qt::LeftButton);
        QTRY_VERIFY(dialog.findChild<SpecTileGrid *>("templateGrid")->isVisible());
        dialog.findChild<QLineEdit *>("specName")->setFocus();
        for (const QString &fault : tabStopFaults(&dialog))
            faults << "templates: " + fault;
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));

        TemplateCustomizationDialog customize(services(), m_dir->path());
        customize.show();
        QVERIFY(QTest::qWaitForWindowActive(&customize));
        faults = tabStopFaults(&customize);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));

        // The close dot is the mouse's: Tab never lands on it (Cancel and Escape close).
        for (QDialog *shown : {static_cast<QDialog *>(&dialog), static_cast<QDialog *>(&customize)}) {
            shown->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(shown));
            auto *closeDot = shown->findChild<QToolButton *>("closeButton");
            QVERIFY(closeDot);
            for (int i = 0; i < 60; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QVERIFY2(QApplication::focusWidget() != closeDot, qPrintable(shown->objectName()));
            }
        }
    }

    // On a screen as small as a 1600 x 1000 one at scale 1.5, both sheets fit it and keep their
    // buttons (Cancel, Customize Templates..., Create; Cancel, Apply) on it while the body
    // scrolls.
    void bothSheetsFitASmallScreenWithTheirButtons()
    {
        fitDialogsToTheirScreen();
        const ScaledScreenArea screen;
        SpecLibraryDialog create(services(), m_dir->path(), [](const QString &, const QString &, const QString &, bool) {});
        TemplateCustomizationDialog customize(services(), m_dir->path());
        for (QDialog *dialog : {static_cast<QDialog *>(&create), static_cast<QDialog *>(&customize)}) {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            QTRY_VERIFY2(screenFitFaults(dialog, screen.area()).isEmpty(),
                         qPrintable(screenFitFaults(dialog, screen.area()).join('\n')));
            dialog->hide();
        }
    }

    void customisationRefusesWithoutARepositoryAndTicksByCategory()
    {
        TemplateCustomizationDialog dialog(services(), QString());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.findChild<QCheckBox *>("category-Documentation")->click();
        QVERIFY(dialog.findChild<QCheckBox *>("template-help-docs")->isChecked());
        QVERIFY(dialog.findChild<QCheckBox *>("template-api-specs")->isChecked());
        QVERIFY(!dialog.findChild<QCheckBox *>("template-bug-fix")->isChecked());
        QTest::keyClicks(dialog.findChild<QPlainTextEdit *>("customizationPrompt"), "Add a logo");
        auto *apply = dialog.findChild<QPushButton *>("applyButton");
        QVERIFY(!apply->isEnabled());
        QCOMPARE(apply->toolTip(), dialog.viewModel().refusal());
    }

    // A screen reader's Toggle sets a box without a click: the dialogs follow the box's state,
    // so what the reader ticks is what the dialog does.
    void aScreenReadersToggleReachesTheDialogs()
    {
        const auto toggle = [](QWidget *box) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(box);
            QVERIFY(iface && iface->actionInterface());
            QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
            iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        };
        TemplateCustomizationDialog customise(services(), m_dir->path());
        customise.show();
        QVERIFY(QTest::qWaitForWindowExposed(&customise));
        QTest::keyClicks(customise.findChild<QPlainTextEdit *>("customizationPrompt"), "Add a logo");
        auto *apply = customise.findChild<QPushButton *>("applyButton");
        QVERIFY(!apply->isEnabled());
        toggle(customise.findChild<QCheckBox *>("template-bug-fix"));
        QCOMPARE(customise.viewModel().selectedTemplates(), QSet<QString>{"bug-fix"});
        QVERIFY(apply->isEnabled());
        toggle(customise.findChild<QCheckBox *>("selectAll"));
        QVERIFY(customise.findChild<QCheckBox *>("template-help-docs")->isChecked());
        QVERIFY(customise.viewModel().selectedTemplates().size() > 1);
        toggle(customise.findChild<QCheckBox *>("selectAll"));
        QVERIFY(customise.viewModel().selectedTemplates().isEmpty());
        QVERIFY(!apply->isEnabled());

        SpecLibraryDialog create(services(), m_dir->path(), [](const QString &, const QString &, const QString &, bool) {});
        create.show();
        QVERIFY(QTest::qWaitForWindowExposed(&create));
        auto *enhance = create.findChild<QCheckBox *>("aiEnhanceToggle");
        toggle(enhance);
        QVERIFY(create.viewModel().aiEnhance());
        QVERIFY2(enhance->isChecked(), "stays as the reader set it");
    }

    void newSpecFromTheToolbarEndsWithSpecAndPlanInTheTree()
    {
        GitRepoFixture repo;
        repo.write("a.txt", "a\n");
        repo.commitAll("initial");
        AppState app(*m_prefs);
        TestServices services(*m_prefs);
        ContentView view(app, services.services());
        view.show();
        MainWindowViewModel &model = view.model();
        model.repositoryViewModel().loadRepository(repo.path());
        QTRY_VERIFY_WITH_TIMEOUT(model.repositoryPath() == repo.path() && !model.repositoryViewModel().isLoading(), 20000);
        // With the terminal open, which takes the keyboard when the user opens it, and only then.
        model.setShowTerminal(true);
        QTRY_VERIFY(view.findChild<TerminalPanel *>());
        QVERIFY(QTest::qWaitForWindowActive(&view));

        view.findChild<QAction *>("newSpecButton")->trigger();
        SpecLibraryDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = view.findChild<SpecLibraryDialog *>()) && dialog->isVisible());
        QTest::keyClicks(dialog->findChild<QLineEdit *>("specName"), "Due dates");
        QTest::keyClicks(dialog->findChild<QPlainTextEdit *>("specFocus"), "Tasks get due dates");
        dialog->findChild<QPushButton *>("createButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!view.findChild<SpecLibraryDialog *>(), 5000);

        // One refresh shows both files; the tree then selects the spec.
        auto *tree = view.findChild<FileTreeView *>();
        const QString spec = repo.path() + "/specs/1-user-spec-due-dates.md";
        const QString plan = repo.path() + "/specs/1-claude-plan-due-dates.md";
        QTRY_VERIFY_WITH_TIMEOUT(tree->treeModel()->indexForPath(spec).isValid()
                                     && tree->treeModel()->indexForPath(plan).isValid(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(model.selectedFile().value_or(QString()), spec, 5000);
        // The keyboard goes to the new spec, ready to be read or written, not to the shell.
        auto *shown = view.findChild<MarkdownEditorView *>();
        QVERIFY(shown);
        QTRY_VERIFY2_WITH_TIMEOUT(view.focusWidget() && shown->isAncestorOf(view.focusWidget()),
                                  view.focusWidget() ? view.focusWidget()->metaObject()->className() : "no focus",
                                  5000);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Preferences> m_prefs;
    std::unique_ptr<DictationBackend> m_dictation;
    FakeClock m_clock;
    ScriptedPrompter m_prompter;
};

ZW_QTEST_MAIN(tst_SpecDialogs)
#include "tst_SpecDialogs.moc"
