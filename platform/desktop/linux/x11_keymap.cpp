/*
 * Translates between the virtual key codes of the shortcut rules, X11 keysyms and the keycodes of
 * one display. The free functions search a static table and need no display. The Keymap methods
 * add what load reads from the server, so load must run first: it stores the display pointer, the
 * modifier bits and the right Alt keycode that the lookups use. The right Alt key is recognised by
 * keycode before its keysym is considered, so it stays code 61 whatever the layout makes it
 * produce.
 */
#include "platform/desktop/linux/x11_keymap.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "platform/desktop/key_event_tap.h"

namespace quendrile::platform::x11 {
namespace {

// Searches take the first match, so order matters where a code repeats: 61 gives Alt_R, 58 Alt_L
// and 54 Super_R. The later rows only serve the way back, from ISO_Level3_Shift, Meta_L and
// Hyper_R to those codes.
constexpr std::array<std::pair<std::uint16_t, KeySym>, 83> kTable{{
    {0, XK_a},          {1, XK_s},        {2, XK_d},          {3, XK_f},
    {4, XK_h},          {5, XK_g},        {6, XK_z},          {7, XK_x},
    {8, XK_c},          {9, XK_v},        {11, XK_b},         {12, XK_q},
    {13, XK_w},         {14, XK_e},       {15, XK_r},         {16, XK_y},
    {17, XK_t},         {31, XK_o},       {32, XK_u},         {34, XK_i},
    {35, XK_p},         {37, XK_l},       {38, XK_j},         {40, XK_k},
    {45, XK_n},         {46, XK_m},       {18, XK_1},         {19, XK_2},
    {20, XK_3},         {21, XK_4},       {22, XK_6},         {23, XK_5},
    {25, XK_9},         {26, XK_7},       {28, XK_8},         {29, XK_0},
    {36, XK_Return},    {48, XK_Tab},     {49, XK_space},     {51, XK_BackSpace},
    {53, XK_Escape},    {117, XK_Delete}, {123, XK_Left},     {124, XK_Right},
    {125, XK_Down},     {126, XK_Up},     {115, XK_Home},     {116, XK_Prior},
    {119, XK_End},      {121, XK_Next},   {122, XK_F1},       {120, XK_F2},
    {99, XK_F3},        {118, XK_F4},     {96, XK_F5},        {97, XK_F6},
    {98, XK_F7},        {100, XK_F8},     {101, XK_F9},       {109, XK_F10},
    {103, XK_F11},      {111, XK_F12},    {105, XK_F13},      {107, XK_F14},
    {113, XK_F15},      {106, XK_F16},    {64, XK_F17},       {79, XK_F18},
    {80, XK_F19},       {90, XK_F20},     {114, XK_Insert},   {54, XK_Super_R},
    {55, XK_Super_L},   {56, XK_Shift_L}, {57, XK_Caps_Lock}, {58, XK_Alt_L},
    {59, XK_Control_L}, {60, XK_Shift_R}, {61, XK_Alt_R},     {61, XK_ISO_Level3_Shift},
    {62, XK_Control_R}, {58, XK_Meta_L},  {54, XK_Hyper_R},
}};

// The named keys of the hotkey grammar; letters, digits and F-keys follow their keysym runs.
constexpr std::array<std::pair<std::string_view, KeySym>, 15> kNamedKeys{{
    {"Space", XK_space},
    {"Enter", XK_Return},
    {"Tab", XK_Tab},
    {"Escape", XK_Escape},
    {"Backspace", XK_BackSpace},
    {"Delete", XK_Delete},
    {"Insert", XK_Insert},
    {"Home", XK_Home},
    {"End", XK_End},
    {"Pageup", XK_Prior},
    {"Pagedown", XK_Next},
    {"Up", XK_Up},
    {"Down", XK_Down},
    {"Left", XK_Left},
    {"Right", XK_Right},
}};

// Names are case-sensitive: "C" gives XK_a + 2, the unshifted XK_c that the table holds, while "c"
// gives nothing.
std::optional<KeySym> keysymForKeyName(std::string_view name) {
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') return XK_a + (name[0] - 'A');
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return XK_0 + (name[0] - '0');
  // A lone "F" was already taken as a letter above. "F12" gives XK_F1 + 11; "F0" and "F36" are
  // refused. F21 to F35 get a keysym here, but kTable has no code for them, so keyCodeForKeyName
  // still returns nothing.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int number = 0;
    for (const char c : name.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      number = number * 10 + (c - '0');
    }
    if (number >= 1 && number <= 35) return XK_F1 + (number - 1);
    return std::nullopt;
  }
  for (const auto& [named, sym] : kNamedKeys) {
    if (named == name) return sym;
  }
  return std::nullopt;
}

constexpr std::uint16_t kRightOption = 61;
constexpr std::uint16_t kNoKey = 0xFFFF;

}  // namespace

std::optional<KeySym> keysymForKeyCode(std::uint16_t virtualKey) {
  for (const auto& [code, sym] : kTable) {
    if (code == virtualKey) return sym;
  }
  return std::nullopt;
}

std::optional<std::uint16_t> keyCodeForKeyName(std::string_view name) {
  const std::optional<KeySym> sym = keysymForKeyName(name);
  if (!sym) return std::nullopt;
  return keyCodeForKeysym(*sym);
}

std::optional<std::uint16_t> keyCodeForKeysym(KeySym keysym) {
  for (const auto& [code, sym] : kTable) {
    if (sym == keysym) return code;
  }
  return std::nullopt;
}

void Keymap::load(Display* display) {
  display_ = display;
  // The loop below only adds bits, so without clearing, a reload would keep modifiers from the
  // previous map.
  std::memset(modifierOf_, 0, sizeof modifierOf_);
  if (XModifierKeymap* map = XGetModifierMapping(display)) {
    for (int mod = 0; mod < 8; ++mod) {
      for (int k = 0; k < map->max_keypermod; ++k) {
        // The map is eight rows of max_keypermod keycodes, with 0 in unused slots. At four keys
        // per row, Mod1 (row 3) starts at index 12 and sets bit 8, which is Mod1Mask. A key listed
        // in several rows collects all their bits.
        const KeyCode keycode = map->modifiermap[mod * map->max_keypermod + k];
        if (keycode != 0) modifierOf_[keycode] |= 1u << mod;
      }
    }
    XFreeModifiermap(map);
  }
  // The right Alt key is the key named RALT in the keyboard description, whatever it produces;
  // without names, the key that produces Alt_R.
  rightAlt_ = 0;
  if (XkbDescPtr xkb = XkbGetMap(display, 0, XkbUseCoreKbd)) {
    if (XkbGetNames(display, XkbKeyNamesMask, xkb) == Success && xkb->names && xkb->names->keys) {
      for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc) {
        // XKB key names are fixed four-byte fields that need not end in a null, hence the bounded
        // comparison.
        if (std::strncmp(xkb->names->keys[kc].name, "RALT", XkbKeyNameLength) == 0) {
          rightAlt_ = static_cast<KeyCode>(kc);
          break;
        }
      }
    }
    XkbFreeKeyboard(xkb, 0, True);
  }
  if (rightAlt_ == 0) rightAlt_ = XKeysymToKeycode(display, XK_Alt_R);
  // Must follow the modifier and right Alt steps, since the search excludes those keys.
  silent_ = findSilentKeycode(display);
  numLock_ = maskOfKeysym(XK_Num_Lock, Mod2Mask);
  altMask_ = maskOfKeysym(XK_Alt_L, Mod1Mask);
  superMask_ = maskOfKeysym(XK_Super_L, Mod4Mask);
  // If the right Alt key sits on Mod5, as a level 3 shift often does, this is Mod5Mask; with no
  // modifier bits it shares the ordinary Alt mask.
  rightAltMask_ = rightAlt_ != 0 && modifierOf_[rightAlt_] != 0 ? modifierOf_[rightAlt_] : altMask_;
}

KeyCode Keymap::findSilentKeycode(Display* display) const {
  int low = 0;
  int high = 0;
  XDisplayKeycodes(display, &low, &high);
  int perKey = 0;
  KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1, &perKey);
  if (!syms) return 0;
  KeyCode found = 0;
  for (int keycode = high; keycode >= low && found == 0; --keycode) {
    // Each keycode owns perKey consecutive symbols starting from the lowest keycode: with low 8
    // and perKey 7, keycode 10 starts at index 14.
    const KeySym* row = syms + static_cast<std::ptrdiff_t>(keycode - low) * perKey;
    const bool symbolless = std::all_of(row, row + perKey, [](KeySym s) { return s == NoSymbol; });
    if (symbolless && modifierOf_[keycode] == 0 && keycode != rightAlt_) {
      found = static_cast<KeyCode>(keycode);
    }
  }
  XFree(syms);
  return found;
}

// The fallback is used both when no key produces the keysym and when that key carries no modifier
// bit.
unsigned Keymap::maskOfKeysym(KeySym keysym, unsigned fallback) const {
  const KeyCode keycode = XKeysymToKeycode(display_, keysym);
  return keycode != 0 && modifierOf_[keycode] != 0 ? modifierOf_[keycode] : fallback;
}

KeySym Keymap::keysymOf(KeyCode keycode) const {
  // Group 0, level 0 is the unshifted symbol of the first layout, so held modifiers and the active
  // layout do not change the result.
  return XkbKeycodeToKeysym(display_, keycode, 0, 0);
}

KeyCode Keymap::keycodeFor(std::uint16_t virtualKey) const {
  if (virtualKey == kRightOption) return rightAlt_;
  const auto keysym = keysymForKeyCode(virtualKey);
  return keysym ? XKeysymToKeycode(display_, *keysym) : 0;
}

std::uint16_t Keymap::virtualKeyFor(KeyCode keycode) const {
  // rightAlt_ is 0 when no such key was found, so keycode 0 must not match it.
  if (keycode != 0 && keycode == rightAlt_) return kRightOption;
  return keyCodeForKeysym(keysymOf(keycode)).value_or(kNoKey);
}

bool Keymap::isModifierKey(KeyCode keycode) const {
  if (keycode == rightAlt_) return true;
  const KeySym keysym = keysymOf(keycode);
  return IsModifierKey(keysym) || keysym == XK_ISO_Level3_Shift;
}

// Fn makes the whole combination impossible and returns nothing, whereas no flags at all gives a
// valid mask of 0.
std::optional<unsigned> Keymap::modifierMask(std::uint64_t flags, bool rightAltOnly) const {
  if (flags & key_flag::secondaryFn) return std::nullopt;
  unsigned mask = 0;
  if (flags & key_flag::shift) mask |= ShiftMask;
  if (flags & key_flag::control) mask |= ControlMask;
  if (flags & key_flag::option) mask |= rightAltOnly ? rightAltMask_ : altMask_;
  if (flags & key_flag::command) mask |= superMask_;
  return mask;
}

std::uint64_t Keymap::flagsOf(const std::set<KeyCode>& down) const {
  std::uint64_t flags = 0;
  for (KeyCode keycode : down) {
    // Decided before the keysym switch, so a right Alt key producing ISO_Level3_Shift still counts
    // as option. Only this key adds the device bit, which tells it from the left one.
    if (keycode == rightAlt_) {
      flags |= key_flag::option | key_flag::rightOptionDevice;
      continue;
    }
    switch (keysymOf(keycode)) {
      case XK_Shift_L:
      case XK_Shift_R:
        flags |= key_flag::shift;
        break;
      case XK_Control_L:
      case XK_Control_R:
        flags |= key_flag::control;
        break;
      case XK_Alt_L:
      case XK_Alt_R:
      case XK_Meta_L:
      case XK_Meta_R:
        flags |= key_flag::option;
        break;
      case XK_Super_L:
      case XK_Super_R:
        flags |= key_flag::command;
        break;
      default:
        break;
    }
  }
  return flags;
}

}  // namespace quendrile::platform::x11
