#pragma once
// Which window method handles which event of which control. A control's stored event
// list names its events; a row here gives the method. An event without a row is left
// unconnected.

#include "window/controls.h"

#include <vector>

class MW;

struct HandlerRow {
    const char* control;
    const char* event;
    bool (*call)(MW& w, Control& sender, EventArgs& e);
};

const std::vector<HandlerRow>& handlerRows();
