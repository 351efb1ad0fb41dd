/*
 * Describes the window's tab panel as data: one record with its kind, name, starting properties
 * and the events it takes part in, Change and Open.
 */
#include "mainwindow/tables/controltable.h"

// The score page "音素で楽譜を作成" and the window-level members, in stored order.
std::vector<ControlRecord> scorePageRecords()
{
    // TabDefinition holds both tab captions in one string, parted by a carriage return, so a
    // caption cannot contain one.
    return {
        record(1, Kind::TabPanel, "MainTP", NoIndex, nullptr,
               {{"Name", "MainTP"}, {"Index", NoIndex}, {"Left", 0}, {"Top", 0}, {"Width", 1050},
                {"Height", 780}, {"LockLeft", true}, {"LockTop", true}, {"LockRight", true},
                {"LockBottom", true}, {"TabIndex", 45}, {"TabPanelIndex", 0}, {"Visible", true},
                {"Enabled", true}, {"TabStop", true}, {"AutoDeactivate", false},
                {"TabDefinition", "歌詞の音素変換\r音素で楽譜を作成"}, {"Value", 0},
                {"SmallTabs", true}, {"TextFont", "System"}, {"TextSize", 0}, {"Bold", false},
                {"Italic", false}, {"Underline", false}, {"Transparent", false}},
               {"Change", "Open"}),
    };
}
