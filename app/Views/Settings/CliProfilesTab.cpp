/*
 * Builds the page for the terminal's colours and font size and previews the result. The controls
 * hold no settings of their own: a choice goes to the model, and the model's changed signal runs
 * one sync function that redraws the controls, the colour swatches and the preview from it. The
 * colour wells follow the same path, reading the current colour when clicked and handing the
 * picked one to the model. Sync blocks signals where it sets a control, so a redraw does not pass
 * for user input.
 */
#include "CliProfilesTab.h"

#include "ViewModels/Settings/CliProfilesModel.h"
#include "Views/Common/SheetLabels.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// Draws a 32 by 16 icon of the colour inside a thin grey outline.
QIcon swatch(const QColor &color)
{
    QPixmap pixmap(32, 16);
    // A new pixmap has undefined content. Clearing it keeps the rounded corners clear and lets a
    // translucent colour show as one.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    painter.setBrush(color);
    // The half-pixel inset puts the 1-pixel outline on whole pixels: the left edge, centred on
    // 0.5, covers 0 to 1, and the right edge, at 0.5 + 31 = 31.5, covers 31 to 32.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 31, 15), 3, 3);
    return QIcon(pixmap);
}

// A colour well: shows the colour, and offers a colour dialog (with opacity) when clicked.
QToolButton *colorWell(const QString &name, const QString &title, std::function<QColor()> current,
                       std::function<void(const QColor &)> pick, QWidget *parent)
{
    // The button starts without an icon; sync in the tab sets the swatch, at first and after each
    // change.
    auto *well = new QToolButton(parent);
    well->setObjectName(name);
    well->setAccessibleName(title);
    well->setIconSize(QSize(32, 16));
    QObject::connect(well, &QToolButton::clicked, well, [well, title, current, pick] {
        // current() is called at the click, not when the well is made, so the dialog opens on the
        // colour in force at that moment.
        auto *dialog = new QColorDialog(current(), well);
        dialog->setWindowTitle(title);
        dialog->setOption(QColorDialog::ShowAlphaChannel);
        // open() returns at once, so the dialog must live on the heap and delete itself when
        // closed.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // colorSelected is emitted when the dialog is accepted; cancelling leaves the model as it
        // was.
        QObject::connect(dialog, &QColorDialog::colorSelected, well, pick);
        dialog->open();
    });
    return well;
}

} // namespace

CliProfilesTab::CliProfilesTab(CliProfilesModel &model, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cliProfilesTab"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    auto *section = new QGroupBox(QStringLiteral("Terminal Appearance"), this);
    auto *layout = new QVBoxLayout(section);
    layout->setSpacing(16);
    outer->addWidget(section);
    outer->addStretch(1);

    auto *themeRow = new QHBoxLayout;
    themeRow->addWidget(new QLabel(QStringLiteral("Color Theme"), section));
    auto *picker = new QComboBox(section);
    picker->setObjectName(QStringLiteral("cliProfile"));
    for (const CliProfilesModel::Profile &profile : CliProfilesModel::profiles())
        picker->addItem(profile.label, profile.name);
    themeRow->addWidget(picker, 1);
    layout->addLayout(themeRow);
    // The item data carries the profile's name, which is what the model expects, not the label on
    // screen.
    connect(picker, &QComboBox::activated, &model,
            [&model, picker](int index) { model.chooseProfile(picker->itemData(index).toString()); });

    // Both colour rows sit in one container, so that sync can show or hide them with a single
    // call.
    auto *custom = new QWidget(section);
    auto *customLayout = new QVBoxLayout(custom);
    customLayout->setContentsMargins(0, 0, 0, 0);
    auto addWellRow = [custom, customLayout](const QString &label, QToolButton *well) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(label, custom));
        row->addStretch(1);
        row->addWidget(well);
        customLayout->addLayout(row);
    };
    QToolButton *textWell = colorWell(
        QStringLiteral("cliTextColor"), QStringLiteral("Text Color"), [&model] { return model.textColor(); },
        [&model](const QColor &color) { model.setTextColor(color); }, custom);
    QToolButton *backgroundWell = colorWell(
        QStringLiteral("cliBackgroundColor"), QStringLiteral("Background Color"),
        [&model] { return model.backgroundColor(); }, [&model](const QColor &color) { model.setBackgroundColor(color); },
        custom);
    addWellRow(QStringLiteral("Text Color"), textWell);
    addWellRow(QStringLiteral("Background Color"), backgroundWell);
    layout->addWidget(custom);

    auto *sizeBox = new QVBoxLayout;
    sizeBox->setSpacing(8);
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("Font Size"), section));
    sizeRow->addStretch(1);
    QLabel *sizeLabel = SheetLabels::secondary(QString(), section, 1.0, false);
    sizeLabel->setObjectName(QStringLiteral("cliFontSizeText"));
    sizeRow->addWidget(sizeLabel);
    sizeBox->addLayout(sizeRow);
    auto *slider = new QSlider(Qt::Horizontal, section);
    slider->setObjectName(QStringLiteral("cliFontSize"));
    slider->setAccessibleName(QStringLiteral("CLI Font Size"));
    slider->setRange(CliProfilesModel::kMinFontSize, CliProfilesModel::kMaxFontSize);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    sizeBox->addWidget(slider);
    layout->addLayout(sizeBox);
    // Fires at every step of a drag, so the preview follows the slider as the model reports the
    // change.
    connect(slider, &QSlider::valueChanged, &model, &CliProfilesModel::setFontSize);

    auto *previewBox = new QVBoxLayout;
    previewBox->setSpacing(8);
    previewBox->addWidget(SheetLabels::secondary(QStringLiteral("Preview"), section));
    auto *preview = new QLabel(CliProfilesModel::previewLines().join(QLatin1Char('\n')), section);
    preview->setObjectName(QStringLiteral("cliPreview"));
    preview->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    preview->setTextInteractionFlags(Qt::NoTextInteraction);
    previewBox->addWidget(preview);
    layout->addLayout(previewBox);

    auto sync = [&model, picker, custom, textWell, backgroundWell, slider, sizeLabel, preview] {
        {
            const QSignalBlocker block(picker);
            picker->setCurrentIndex(model.profileIndex());
        }
        custom->setVisible(model.showsCustomColors());
        textWell->setIcon(swatch(model.textColor()));
        backgroundWell->setIcon(swatch(model.backgroundColor()));
        {
            // A slider holds whole numbers within its range. Unblocked, valueChanged would send
            // that rounded or clamped number to setFontSize and overwrite a stored size the slider
            // cannot represent.
            const QSignalBlocker block(slider);
            slider->setValue(model.sliderValue());
        }
        sizeLabel->setText(model.fontSizeText());
        // The family comes from the system's fixed-width font and only the size from the model.
        // The limits below turn a size of 0 into 1 and a size of 500 into 96.
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // A size imported from a file can be absurd; the preview stays readable all the same.
        font.setPointSizeF(qBound(1.0, model.fontSize(), 96.0));
        preview->setFont(font);
        // The colours go through name() so that only #RRGGBB ever reaches the style sheet.
        preview->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; border-radius: 8px; padding: 10px; }")
                                   .arg(model.textColor().name(), model.backgroundColor().name()));
    };
    // Fills the controls before the first changed signal; without it the swatches and the preview
    // would start unset.
    sync();
    connect(&model, &CliProfilesModel::changed, this, sync);
}

#include "moc_CliProfilesTab.cpp"
