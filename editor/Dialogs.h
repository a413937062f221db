#pragma once

#include "NativeMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace vantor::ui
{
/** The native pop-ups the editor's menus use: a menu below an anchor, the Save As
    file chooser, the factory restore question and the preset message box. All are
    asynchronous; each callback runs once, later, on the message thread. The editor
    binds them to JUCE's windows; tests script the user's answers. */
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    /** Calls onChosen with the chosen id, or 0 when nothing was chosen. */
    virtual void showMenu(juce::Rectangle<int> anchor, std::vector<NativeMenuItem> items, int minimumWidth,
                          std::function<void(int)> onChosen) = 0;
    virtual void dismissMenus() = 0;
    /** The mouse position in the web view's coordinates (anchor of a menu without one). */
    virtual juce::Point<float> mousePosition() const = 0;

    /** Calls onChosen with the file the user chose to save to, or nothing on cancel. */
    virtual void chooseSaveFile(const juce::File& initialFile,
                                std::function<void(std::optional<juce::File>)> onChosen) = 0;
    /** Asks before the factory presets are restored; onAnswer(true) means Restore. */
    virtual void confirmFactoryRestore(std::function<void(bool)> onAnswer) = 0;
    virtual void showPresetMessage(const juce::String& message) = 0;
};

/** The dialogs of a JUCE component: native menus at the web view, a native file
    chooser, an alert window and a native message box. */
class ComponentDialogs final : public Dialogs
{
public:
    /** menusAt is the web view (anchors are in its coordinates); owner is the editor. */
    ComponentDialogs(juce::Component& menusAt, juce::Component& owner);

    void showMenu(juce::Rectangle<int> anchor, std::vector<NativeMenuItem> items, int minimumWidth,
                  std::function<void(int)> onChosen) override;
    void dismissMenus() override;
    juce::Point<float> mousePosition() const override;
    void chooseSaveFile(const juce::File& initialFile,
                        std::function<void(std::optional<juce::File>)> onChosen) override;
    void confirmFactoryRestore(std::function<void(bool)> onAnswer) override;
    void showPresetMessage(const juce::String& message) override;

private:
    juce::Component& menusAt;
    juce::Component& owner;
    std::unique_ptr<juce::FileChooser> saveDialog;
};
} // namespace vantor::ui
