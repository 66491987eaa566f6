#pragma once

#include "SpecDialogFrame.h"

#include <ViewModels/Specs/SpecDialogServices.h>

#include <QHash>
#include <memory>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class TemplateCustomizationViewModel;

/// The "Customize Templates" sheet: tick templates by category or one by one, describe the
/// change, and apply it with AI; a backup of the repository's templates is written first.
class TemplateCustomizationDialog : public SpecDialogFrame {
    Q_OBJECT
public:
    TemplateCustomizationDialog(const SpecDialogServices &services, const QString &repositoryPath,
                                QWidget *parent = nullptr);
    ~TemplateCustomizationDialog() override;

    TemplateCustomizationViewModel &viewModel() const { return *m_model; }
    /// The sheet that says where the backups are.
    void showBackupInfo();

private:
    void sync();

    std::unique_ptr<TemplateCustomizationViewModel> m_model;
    QCheckBox *m_selectAll = nullptr;
    QHash<QString, QCheckBox *> m_categoryBoxes;
    QHash<QString, QCheckBox *> m_templateBoxes;
    QPlainTextEdit *m_prompt = nullptr;
    QPushButton *m_dictate = nullptr;
    QPushButton *m_apply = nullptr;
};
