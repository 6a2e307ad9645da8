// One QApplication for every test of the program (offscreen, no display).
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "ui/toolkit_texts.h"

namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // As the program does: the toolkit's texts in Chinese.
    (void)inicrypt::ui::InstallToolkitTexts();
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const kQt =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
