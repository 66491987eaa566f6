#include "ViewModels/Detail/DetailContent.h"
#include "ViewModels/Editor/ImageViewerModel.h"
#include <QStringList>

#include <QStringList>

#include <gtest/gtest.h>

TEST(DetailContent, ChoosesTheViewPerFileKind)
{
    using K = DetailContentKind;
    struct Row {
        std::optional<QString> file;
        bool showDiff;
        K expected;
    };
    const Row rows[] = {
        {std::nullopt, false, K::emptyState}, {std::nullopt, true, K::emptyState},
        {"/r/README.MD", false, K::markdown},  {"/r/notes.markdown", false, K::markdown},
        {"/r/Photo.JPG", false, K::image},     {"/r/logo.svg", false, K::image},
        {"/r/icon.heic", false, K::image},     {"/r/Makefile", false, K::code},
        {"/r/archive.tar.gz", false, K::code}, {"/r/app.icns", false, K::code},
        {"/r/Photo.JPG", true, K::diff},       {"/r/README.md", true, K::diff},
        {"/r/v1.2/notes", false, K::code}, // a dot in a folder name is no extension
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.file.value_or("(none)").toStdString());
        EXPECT_EQ(DetailContent::kindFor(row.file, row.showDiff), row.expected);
    }
}

TEST(DetailContent, ProviderNames)
{
    EXPECT_EQ(DetailContent::providerName("zelto-cli"), "Zelto CLI");
    EXPECT_EQ(DetailContent::providerName("claude-code"), "Claude Code");
    EXPECT_EQ(DetailContent::providerName("grok-api"), "Grok API");
    EXPECT_EQ(DetailContent::providerName("Claude-Code"), "Unknown");
    EXPECT_EQ(DetailContent::providerName(""), "Unknown");
}

TEST(ImageViewerModel, ZoomLabelSequencesAreClamped)
{
    auto clicks = [](ImageViewerModel &model, void (ImageViewerModel::*step)(), int n) {
        QStringList labels;
        for (int i = 0; i < n; ++i) {
            (model.*step)();
            labels << model.percentageText();
        }
        return labels.join(' ');
    };
    ImageViewerModel out;
    EXPECT_EQ(clicks(out, &ImageViewerModel::zoomOut, 11), "90% 80% 70% 60% 50% 40% 30% 20% 10% 10% 10%");
    out.actualSize();
    EXPECT_EQ(out.percentageText(), "100%");
    // From exactly 0.1, the floating-point steps show 89% and 99%.
    ImageViewerModel floor;
    for (int i = 0; i < 20; ++i)
        floor.zoomOut();
    EXPECT_EQ(clicks(floor, &ImageViewerModel::zoomIn, 11), "20% 30% 40% 50% 60% 70% 80% 89% 99% 109% 120%");
    ImageViewerModel top;
    const QStringList toTop = clicks(top, &ImageViewerModel::zoomIn, 42).split(' ');
    EXPECT_EQ(toTop.mid(38), (QStringList{"489%", "499%", "500%", "500%"}));
}

TEST(ImageViewerModel, FitArithmetic)
{
    struct Row {
        QSizeF image, area;
        std::optional<double> scale;
        const char *label;
    };
    const Row rows[] = {
        {{4000, 1000}, {1000, 800}, 0.225, "22%"},
        {{20000, 1000}, {1000, 800}, 0.045, "4%"},
        {{100, 50}, {1000, 800}, 0.9, "90%"}, // never enlarged
        {{100, 50}, {0, 800}, std::nullopt, "100%"},
        {{0, 50}, {1000, 800}, std::nullopt, "100%"},
    };
    for (const Row &row : rows) {
        ImageViewerModel model;
        model.setLoaded(row.image);
        model.setVisibleArea(row.area);
        model.fitToView();
        if (row.scale) {
            EXPECT_DOUBLE_EQ(model.scale(), *row.scale);
        }
        EXPECT_EQ(model.percentageText(), row.label);
    }
    // A tiny fit is below the zoom floor; one zoom-out click enlarges it to 10%.
    ImageViewerModel huge;
    huge.setLoaded({20000, 1000});
    huge.setVisibleArea({1000, 800});
    huge.fitToView();
    huge.zoomOut();
    EXPECT_EQ(huge.percentageText(), "10%");
}

TEST(ImageViewerModel, ErrorsClearTheImageButZoomStillWorks)
{
    ImageViewerModel model;
    model.setLoaded({640.7, 480.2});
    EXPECT_EQ(model.sizeText(), "640 × 480");
    model.startLoading();
    model.setError(ImageViewerModel::unsupportedFormatMessage());
    EXPECT_EQ(model.sizeText(), "");
    EXPECT_EQ(model.errorMessage(), "Unsupported image format or corrupted file");
    model.fitToView(); // nothing without an image
    model.zoomIn();
    EXPECT_EQ(model.percentageText(), "110%");
}
