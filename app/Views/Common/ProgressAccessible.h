#pragma once

class QProgressBar;

/// What assistive technology hears of a progress bar: its name, its value and range, and while
/// it runs without a known end (no range) that it is busy, which Qt's own interface never says.
namespace ProgressAccessible {

/// Makes `bar` use this interface; call before anything asks for its accessible interface.
void install(QProgressBar *bar);

} // namespace ProgressAccessible
