#pragma once

namespace tessel::platform {

// The programs ask for the fonts their windows were designed with (Verdana,
// Arial, Comic Sans MS, MS Sans Serif, Arial Black); where those are missing,
// free fonts of matching metrics or style stand in.
void substituteDesignFonts();

} // namespace tessel::platform
