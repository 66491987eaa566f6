#pragma once

#include "SpecDialogFrame.h"

#include <ViewModels/Specs/SpecDialogServices.h>

#include <QPointer>
#include <functional>
#include <memory>

class CreateSpecViewModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class SpecTileGrid;

/// The "Create New Spec" sheet: name, focus (typed or dictated), a template picked from the
/// catalogue, and whether the focus is first expanded by AI. Create hands the four values to
/// `onCreateSpec` and closes the sheet; the window writes the files.
class SpecLibraryDialog : public SpecDialogFrame {
    Q_OBJECT
public:
    using OnCreateSpec = std::function<void(const QString &name, const QString &focus, const QString &templateKey,
                                            bool isAIEnhanced)>;

    SpecLibraryDialog(SpecDialogServices services, const QString &repositoryPath, OnCreateSpec onCreateSpec,
                      QWidget *parent = nullptr);
    ~SpecLibraryDialog() override;

    CreateSpecViewModel &viewModel() const { return *m_model; }
    /// Opens the template customisation sheet over this one.
    void showCustomizeTemplates();
    QDialog *customizeTemplatesDialog() const { return m_customize; }

private:
    void sync();

    SpecDialogServices m_services;
    std::unique_ptr<CreateSpecViewModel> m_model;
    QLineEdit *m_name = nullptr;
    QPlainTextEdit *m_focus = nullptr;
    QPushButton *m_dictate = nullptr;
    QCheckBox *m_enhance = nullptr;
    QStackedWidget *m_pickers = nullptr;
    SpecTileGrid *m_categories = nullptr;
    SpecTileGrid *m_templates = nullptr;
    QPushButton *m_customizeButton = nullptr;
    QPushButton *m_back = nullptr;
    QLabel *m_templateChoice = nullptr;
    QLabel *m_outcome = nullptr; ///< how a creation that did not finish ended
    QPushButton *m_create = nullptr;
    QPointer<QDialog> m_customize;
    int m_shownCategory = -1;
};
