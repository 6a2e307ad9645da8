// The message box's styles and answers as both windows hand them on: the
// system's MB_ bits, which the Win32 window passes to MessageBoxW and the Qt
// window reads for its buttons and icon, and the button codes they answer
// with. The jobs never see them: they speak through JobWindow's typed calls
// (Tell, AskYesNo).
#pragma once

namespace inicrypt::ui {

// Message styles: buttons in the low four bits, the icon in bits 4-6.
inline constexpr int kStyleOk = 0;                // one OK button, no icon
inline constexpr int kStyleYesNoQuestion = 0x24;  // Yes and No, question icon
inline constexpr int kStyleIconError = 0x10;      // the error icon

// Button codes a message box answers with.
enum ButtonCode : int {
  kButtonOk = 0,
  kButtonCancel = 1,
  kButtonAbort = 2,
  kButtonRetry = 3,
  kButtonIgnore = 4,
  kButtonYes = 5,
  kButtonNo = 6,
};

}  // namespace inicrypt::ui
