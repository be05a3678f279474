#pragma once

// A survey keeps each of its recordings open while it works (and a mosaic one scratch file per layer
// waiting for the join), so a survey of a thousand lines needs more open files than the 1,024 a desktop
// session allows by default. The system's own ceiling (the hard limit) is far higher; the viewer and
// qztool raise their limit to it at start.

// Raises this process's limit of open files to the hard limit; where that is refused, it stays as it was.
void RaiseOpenFileLimit();
