#include "applyform/application_form.h"

#include <cstddef>
#include <optional>

#include "applyform/application_file.h"
#include "applyform/line_editor.h"
#include "screens/catalogue.h"

namespace applyform {

namespace {

// The form writes white on light grey; prompts that are not being read are dark grey.
constexpr int TypedColor = 15;
constexpr int PromptIdleColor = 8;
constexpr int PanelBackground = 7;

const screens::StoredImage& PageImage(int page) {
  switch (page) {
    case 1:
      return screens::FormPage1;
    case 2:
      return screens::FormPage2;
    default:
      return screens::EssayPage;
  }
}

void ShowPage(console::Console& console, int page) {
  console.SetTextColor(TypedColor);
  console.SetTextBackground(PanelBackground);
  console.CopyToScreen(PageImage(page).Source(), 0, console::ScreenBytes);
}

// The field whose prompt an input line belongs to: the line itself, or for the second line
// of "bbs affils" and "other nets" the nearest prompted field before it on the same page.
// The essay page has no prompts, so its lines belong to none.
std::optional<std::size_t> PromptOwner(std::size_t index) {
  for (std::size_t i = index + 1; i-- > 0;) {
    if (FormFields[i].page != FormFields[index].page) break;
    if (!FormFields[i].prompt.empty()) return i;
  }
  return std::nullopt;
}

void WritePrompt(console::Console& console, const FormField& field) {
  console.GotoXY(field.promptColumn, field.promptRow);
  console.WriteText(field.prompt);
}

}  // namespace

void RunApplicationForm(console::Console& console) {
  ApplicationAnswers answers;  // every run starts empty
  for (std::size_t index = 0; index < FormFields.size(); ++index) {
    const FormField& field = FormFields[index];
    if (index == 0 || field.page != FormFields[index - 1].page) ShowPage(console, field.page);

    if (!field.prompt.empty()) WritePrompt(console, field);  // white while it is read
    console.GotoXY(field.inputColumn, field.inputRow);
    answers[field.answer] = ReadFieldText(console, field.limit);

    // After a prompt's last line, the prompt goes back to the image's dark grey.
    const std::optional<std::size_t> owner = PromptOwner(index);
    const bool lastLineOfOwner = index + 1 == FormFields.size() || PromptOwner(index + 1) != owner;
    if (owner && lastLineOfOwner) {
      console.SetTextColor(PromptIdleColor);
      WritePrompt(console, FormFields[*owner]);
      console.SetTextColor(TypedColor);
    }
  }
  WriteApplicationFile(console, answers);
}

}  // namespace applyform
