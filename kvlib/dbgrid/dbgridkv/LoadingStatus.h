#pragma once
// The data grid's loading status (TCustomDBGridKv::StartLoadingStatus and FinishLoadingStatus in
// LoadingStatus.cpp): while the application loads data the grid shows its own image dimmed under a
// grey veil, with a caption box, faded in and out by painted frames. The timing of the frames is
// here.

#include <functional>

#include "framework/SysUtils.h"

// Runs the frames of a fade lasting Duration milliseconds and answers how many ran. The time
// position starts at 1 ms and advances after each frame by the mean time a frame took so far (at
// least 1 ms), so that slow frames make it jump ahead; each frame gets the share of the new image,
// Round(255 x position / Duration). A duration of 0 or less runs no frame. Clock answers
// milliseconds.
Integer DBGridKvRunFade(Integer Duration, const std::function<UInt64()>& Clock,
                        const std::function<void(Byte Alpha)>& Frame);
