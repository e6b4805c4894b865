// The keyboard and the pointer of the tests of the real window on Wayland: one virtual keyboard and
// one virtual pointer on the compositor's seat for the whole test (a keyboard that comes and goes
// between keys makes the focused window see its keyboard change, and lose keys; wtype makes one per
// run, and reads all of its standard input before it types), driven by lines on standard input. Each line is answered with "ok" once the compositor has taken all its events:
//     move X Y       the pointer to that place of the output layout, in layout coordinates
//     down B / up B  press / release pointer button B (1 left, 2 middle, 3 right)
//     type TEXT      press and release a key for each character of TEXT (UTF-8; printable ASCII and
//                    Latin-1, each on a key of its own, so no Shift is involved)
//     key K...       press and release named keys, each with its modifiers: Return, ctrl+v, shift+Tab
// Usage: input LAYOUT_WIDTH LAYOUT_HEIGHT   (WAYLAND_DISPLAY names the compositor)
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {
wl_seat* g_seat = nullptr;
zwlr_virtual_pointer_manager_v1* g_pointers = nullptr;
zwp_virtual_keyboard_manager_v1* g_keyboards = nullptr;

void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !g_seat)
        g_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        g_pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        g_keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}
void globalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener{global, globalRemove};

uint32_t now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint32_t(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "input: %s\n", why.c_str());
    std::exit(1);
}

// The keyboard's keys: one for each printable character of ASCII and Latin-1 (whose keysyms are
// their code points) and the named keys, each alone on its key (xkb keycode = evdev code + 8).
struct Keymap {
    std::map<char32_t, uint32_t> characters; // character -> evdev code
    std::map<std::string, uint32_t> named;   // keysym name -> evdev code
    std::string text;
};

Keymap makeKeymap()
{
    Keymap keymap;
    std::vector<std::string> symbols; // by xkb keycode - 9
    for (char32_t c = 0x20; c <= 0xff; ++c) {
        if (c >= 0x7f && c < 0xa0)
            continue;
        keymap.characters[c] = uint32_t(symbols.size()) + 1;
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", unsigned(c));
        symbols.push_back(hex);
    }
    for (const char* name : {"Return", "Tab", "BackSpace", "Delete", "Escape", "Home", "End", "Left", "Right", "Up",
                             "Down", "Control_L", "Shift_L"}) {
        keymap.named[name] = uint32_t(symbols.size()) + 1;
        symbols.push_back(name);
    }
    std::ostringstream text;
    text << "xkb_keymap {\nxkb_keycodes \"test\" {\nminimum = 8;\nmaximum = 255;\n";
    for (size_t i = 0; i < symbols.size(); ++i)
        text << "<K" << i + 9 << "> = " << i + 9 << ";\n";
    text << "};\nxkb_types \"test\" { include \"complete\" };\n"
         << "xkb_compatibility \"test\" { include \"complete\" };\nxkb_symbols \"test\" {\n";
    for (size_t i = 0; i < symbols.size(); ++i)
        text << "key <K" << i + 9 << "> { [ " << symbols[i] << " ] };\n";
    text << "modifier_map Control { <K" << keymap.named["Control_L"] + 8 << "> };\n"
         << "modifier_map Shift { <K" << keymap.named["Shift_L"] + 8 << "> };\n};\n};\n";
    keymap.text = text.str();
    return keymap;
}

std::u32string fromUtf8(const std::string& bytes)
{
    std::u32string text;
    for (size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > bytes.size())
            fail("the text is not UTF-8");
        char32_t c = length == 1 ? b : b & (0x7f >> length);
        for (int k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3f);
        text += c;
        i += size_t(length);
    }
    return text;
}

class Input {
public:
    Input(wl_display* display, uint32_t width, uint32_t height)
        : m_display(display), m_width(width), m_height(height), m_keymap(makeKeymap())
    {
        m_pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g_pointers, g_seat);
        m_keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g_keyboards, g_seat);
        // The keymap goes to the compositor as a file, with its closing NUL.
        const int fd = memfd_create("keymap", MFD_CLOEXEC);
        const size_t size = m_keymap.text.size() + 1;
        if (fd < 0 || write(fd, m_keymap.text.c_str(), size) != ssize_t(size))
            fail("cannot write the keymap");
        zwp_virtual_keyboard_v1_keymap(m_keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(size));
        close(fd);
        sync();
    }

    void run(const std::string& line)
    {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "move") {
            uint32_t x = 0;
            uint32_t y = 0;
            if (!(words >> x >> y) || x >= m_width || y >= m_height)
                fail("no place in the layout: " + line);
            zwlr_virtual_pointer_v1_motion_absolute(m_pointer, now(), x, y, m_width, m_height);
            zwlr_virtual_pointer_v1_frame(m_pointer);
        } else if (command == "down" || command == "up") {
            int button = 0;
            words >> button;
            const uint32_t codes[] = {BTN_LEFT, BTN_MIDDLE, BTN_RIGHT};
            if (button < 1 || button > 3)
                fail("no such button: " + line);
            zwlr_virtual_pointer_v1_button(m_pointer, now(), codes[button - 1],
                                           command == "down" ? WL_POINTER_BUTTON_STATE_PRESSED
                                                             : WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(m_pointer);
        } else if (command == "type") {
            for (const char32_t c : fromUtf8(line.size() > 5 ? line.substr(5) : std::string())) {
                const auto key = m_keymap.characters.find(c);
                if (key == m_keymap.characters.end())
                    fail("no key for a character of: " + line);
                press(key->second, 0);
            }
        } else if (command == "key") {
            std::string chord;
            while (words >> chord)
                pressChord(chord);
        } else {
            fail("unknown command: " + line);
        }
        sync();
    }

private:
    // A key with its modifiers held (Shift and Control, as xkb numbers them: masks 1 and 4).
    void pressChord(std::string chord)
    {
        uint32_t modifiers = 0;
        for (size_t plus; (plus = chord.find('+')) != std::string::npos && plus + 1 < chord.size();) {
            const std::string modifier = chord.substr(0, plus);
            if (modifier == "ctrl")
                modifiers |= 4;
            else if (modifier == "shift")
                modifiers |= 1;
            else
                fail("no such modifier: " + modifier);
            chord = chord.substr(plus + 1);
        }
        const auto named = m_keymap.named.find(chord);
        if (named != m_keymap.named.end()) {
            press(named->second, modifiers);
            return;
        }
        const std::u32string c = fromUtf8(chord);
        const auto key = c.size() == 1 ? m_keymap.characters.find(c[0]) : m_keymap.characters.end();
        if (key == m_keymap.characters.end())
            fail("no such key: " + chord);
        press(key->second, modifiers);
    }

    // Holds the modifier keys down around the key, as a user does.
    void press(uint32_t key, uint32_t modifiers)
    {
        std::vector<uint32_t> held;
        if (modifiers & 4)
            held.push_back(m_keymap.named["Control_L"]);
        if (modifiers & 1)
            held.push_back(m_keymap.named["Shift_L"]);
        for (const uint32_t m : held)
            zwp_virtual_keyboard_v1_key(m_keyboard, now(), m, WL_KEYBOARD_KEY_STATE_PRESSED);
        if (modifiers != 0)
            zwp_virtual_keyboard_v1_modifiers(m_keyboard, modifiers, 0, 0, 0);
        zwp_virtual_keyboard_v1_key(m_keyboard, now(), key, WL_KEYBOARD_KEY_STATE_PRESSED);
        zwp_virtual_keyboard_v1_key(m_keyboard, now(), key, WL_KEYBOARD_KEY_STATE_RELEASED);
        for (const uint32_t m : held)
            zwp_virtual_keyboard_v1_key(m_keyboard, now(), m, WL_KEYBOARD_KEY_STATE_RELEASED);
        if (modifiers != 0)
            zwp_virtual_keyboard_v1_modifiers(m_keyboard, 0, 0, 0, 0);
        // One key at a time reaches the compositor, as from a real keyboard.
        sync();
    }

    void sync()
    {
        if (wl_display_roundtrip(m_display) < 0)
            fail("the compositor went away");
    }

    wl_display* m_display;
    uint32_t m_width;
    uint32_t m_height;
    Keymap m_keymap;
    zwlr_virtual_pointer_v1* m_pointer = nullptr;
    zwp_virtual_keyboard_v1* m_keyboard = nullptr;
};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        fail("usage: input LAYOUT_WIDTH LAYOUT_HEIGHT");
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        fail("cannot connect to the Wayland display");
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, nullptr);
    wl_display_roundtrip(display);
    if (!g_seat || !g_pointers || !g_keyboards)
        fail("the compositor offers no seat, no virtual pointers or no virtual keyboards");
    Input input(display, uint32_t(std::strtoul(argv[1], nullptr, 10)), uint32_t(std::strtoul(argv[2], nullptr, 10)));
    std::string line;
    while (std::getline(std::cin, line)) {
        input.run(line);
        std::cout << "ok" << std::endl;
    }
    wl_display_disconnect(display);
    return 0;
}
