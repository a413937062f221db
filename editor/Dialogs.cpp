/*
 * Puts the dialog interface on top of JUCE's asynchronous windows. The calls return while the
 * window is still open, and the small lambdas here translate JUCE's results into the interface's
 * own terms before passing them on. The file chooser is the only state kept between calls.
 */
#include "Dialogs.h"

namespace vantor::ui
{
ComponentDialogs::ComponentDialogs(juce::Component& menuComponent, juce::Component& ownerComponent)
    : menusAt(menuComponent), owner(ownerComponent)
{
}

void ComponentDialogs::showMenu(juce::Rectangle<int> anchor, std::vector<NativeMenuItem> items, int minimumWidth,
                                std::function<void(int)> onChosen)
{
    showNativeMenu(menusAt, anchor, std::move(items), minimumWidth, std::move(onChosen));
}

// Closes all of JUCE's active popup menus, not just one opened through this object.
void ComponentDialogs::dismissMenus() { juce::PopupMenu::dismissAllActiveMenus(); }

juce::Point<float> ComponentDialogs::mousePosition() const
{
    const auto screen = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    // A null source component means the point is in screen coordinates.
    return menusAt.getLocalPoint(nullptr, screen);
}

void ComponentDialogs::chooseSaveFile(const juce::File& initialFile,
                                      std::function<void(std::optional<juce::File>)> onChosen)
{
    // Replaces any earlier chooser; the callback checks that its receiver still exists.
    saveDialog = std::make_unique<juce::FileChooser>("Save Preset As", initialFile, "*.pap", true);
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting;
    // launchAsync() returns with the dialog still open, so the chooser has to live in a member; a
    // local one would be destroyed at once. The overwrite question is asked by the dialog through
    // the flag above.
    saveDialog->launchAsync(flags, [done = std::move(onChosen)](const juce::FileChooser& chooser)
                            {
                                const auto file = chooser.getResult();
                                // JUCE reports a cancelled chooser as an empty File, which becomes
                                // nullopt here.
                                done(file == juce::File() ? std::nullopt : std::optional<juce::File>(file));
                            });
}

void ComponentDialogs::confirmFactoryRestore(std::function<void(bool)> onAnswer)
{
    const auto options = juce::MessageBoxOptions()
                             .withIconType(juce::MessageBoxIconType::QuestionIcon)
                             .withTitle("Restore Factory Presets")
                             .withMessage("Replace all bundled factory presets? Your other presets and folders "
                                          "will not be changed.")
                             .withButton("Restore")
                             .withButton("Cancel")
                             .withAssociatedComponent(&owner);
    // With two buttons JUCE returns 1 for the first and 0 for the second, so the order in which
    // the buttons are added above matters.
    juce::AlertWindow::showAsync(options, [answer = std::move(onAnswer)](int result) { answer(result == 1); });
}

void ComponentDialogs::showPresetMessage(const juce::String& message)
{
    juce::NativeMessageBox::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Vantor Presets", message,
                                                &owner, nullptr);
}
} // namespace vantor::ui
