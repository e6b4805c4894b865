#pragma once

// The few places where Qt's widgets behave otherwise than the window expects of its controls,
// each adapted in one small class used by Form1 under the control's own name, one family per file.

#include "ui/box_events.h"          // a box's mouse presses and drops, reported to the window
#include "ui/label.h"               // a label whose text wraps
#include "ui/list_box.h"            // a list box with a fixed row height
#include "ui/multi_line_text_box.h" // the input box, whose text is exactly what it was given
#include "ui/name_box.h"            // the name box: an editable, sorted combo box
#include "ui/panel.h"               // a screen that paints no background of its own
#include "ui/picture_button.h"      // a button with its picture and text centred
#include "ui/text_box.h"            // a single-line text box
