#pragma once
// The pictures that tests draw and read back. With KES_TEST_PICTURES=FOLDER
// every picture is kept there, under its name, for a reader to look at;
// otherwise each goes to a temporary file that is removed once read.
//
//   KES_TEST_PICTURES=/tmp build/tests/plot/kes_plot_tests --gtest_filter='KesPlotPictures.*'

#include <QImage>

#include <functional>
#include <string>

namespace kes::test {

// The folder given by KES_TEST_PICTURES, "" when none is.
std::string PictureFolder();

// Has Save write the picture Name to the path it is given, and reads the
// file back; a null image when Save wrote nothing readable.
QImage SavedPicture(const std::string& Name, const std::function<void(const std::string&)>& Save);

} // namespace kes::test
