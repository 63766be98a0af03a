#pragma once

// Resource ids shared by kolibrant.rc and the program.
#define KOLIBRANT_ICON 101
#define KOLIBRANT_FONT_REGULAR 301
#define KOLIBRANT_FONT_BOLD 302
#define KOLIBRANT_FONT_BLACK 303
