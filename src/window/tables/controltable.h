#pragma once
// The window's controls in their stored order, one table file per page or keyboard.

#include "window/record.h"

#include <span>
#include <vector>

std::vector<ControlRecord> scorePageRecords();
std::vector<ControlRecord> lyricPageRecords();
std::vector<ControlRecord> kanaKeyboardRecords();

// Every record of the window, ordered by stored number.
const std::vector<ControlRecord>& controlTable();
// The records of one layout chunk: stored numbers 30k + 1 to 30k + 30.
std::span<const ControlRecord> chunkRecords(int chunk);
// The stored record of an array's template member (index 0), or nullptr.
const ControlRecord* templateRecord(const QString& arrayName);
