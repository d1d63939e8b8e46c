/*
 * Checks how a '|'-separated list of labels and patterns, closed by an empty label, becomes one Qt
 * name filter string with ";;" between the rows.
 */
#include "FileFilter.h"

#include <gtest/gtest.h>

#include <string>

#include "Download.h"

namespace wexley {
namespace {

TEST(FileFilter, RowsBecomeQtNameFilters) {
    struct Case {
        const char* rows;
        const char* filters;
    };
    for (const Case& c : {
             Case{"Text Documents (*.txt)|*.txt||", "Text Documents (*.txt) (*.txt)"},
             Case{"All Files (*.*)|*.*||", "All Files (*.*) (*)"},
             Case{"Cards|*.SHW; *.A??|Text|*.txt||", "Cards (*.SHW *.A?\?);;Text (*.txt)"},
             Case{"Cards|*.SHW||Ignored|*.x||", "Cards (*.SHW)"},
             Case{"No patterns||", ""},
             Case{"Half a row", ""},
             Case{"", ""},
         }) {
        EXPECT_EQ(NameFiltersFromRows(c.rows), c.filters) << c.rows;
    }
}

TEST(FileFilter, TheCardFilesFilterHasEightRowsTheSecondForNumberedFiles) {
    // The second row's label names only *.A00, yet its pattern has to match other endings too.
    EXPECT_EQ(NameFiltersFromRows(kCardFileFilter),
              "Show Files (*.SHW) (*.SHW);;"
              "Animation Files (*.A00) (*.A?\?);;"
              "Effect Files (*.EFX) (*.EFX);;"
              "Sequence Files (*.SEQ) (*.SEQ);;"
              "Program Files (*.PRG) (*.PRG);;"
              "Configuration Files (*.CFG) (*.CFG);;"
              "Text Files (*.txt) (*.txt);;"
              "All Files (*.*) (*)");
}

}  // namespace
}  // namespace wexley
