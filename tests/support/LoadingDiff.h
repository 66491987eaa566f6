#pragma once

#include "ViewModels/Diff/DiffViewModel.h"

#include <memory>

/// A diff's view model with its first load started, as the detail pane hands one to its view
/// (a view only draws what its model loads).
inline std::shared_ptr<DiffViewModel> loadingDiff(QString path, DiffSource getDiff)
{
    auto model = DiffViewModel::make(std::move(path), std::move(getDiff));
    model->load();
    return model;
}
