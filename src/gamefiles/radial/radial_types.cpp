// The studio's fixed label tables (its records' JSON forms are their field lists in radial.h).
#include "gamefiles/radial/radial.h"

namespace quivlet::radial {

namespace {

constexpr radialLabel kListNames[] = {
    {"Orders", "指令盘"}, {"QA", "应答盘"}, {"Alerts", "警报盘"}, {"Radio", "无线电"}};
constexpr radialLabel kConditionNames[] = {
    {"Survivor", "生还者"}, {"Zombie", "特感"},  {"Alive", "存活"},  {"Dead", "死亡"},
    {"Spectator", "观察者"}, {"Versus", "对抗"}, {"Coop", "战役"}};

template <typename Table>
const char* lookup(const Table& table, std::string_view key) {
  for (const radialLabel& l : table)
    if (key == l.key) return l.label;
  return nullptr;
}

}  // namespace

std::string radialDirectionName(std::string_view key) {
  const char* label = lookup(kRadialDirections, key);
  // A known key yields the key followed by its label in full-width parentheses; an unknown key
  // yields an empty string, not the bare key.
  return label ? std::string(key) + "（" + label + "）" : std::string();
}

std::string radialListLabel(const std::vector<std::string>& conditions) {
  std::string out;
  for (size_t i = 0; i < conditions.size(); ++i) {
    const std::string& c = conditions[i];
    // Only the first condition may name a list; later ones, and a first one that names no list,
    // are looked up as conditions, and unknown ones are printed as given. Example: {"Orders",
    // "Dead", "X"} gives "指令盘 · 死亡 · X".
    const char* name = i == 0 ? lookup(kListNames, c) : nullptr;
    if (!name) name = lookup(kConditionNames, c);
    if (i) out += " · ";
    out += name ? name : c;
  }
  return out;
}

}  // namespace quivlet::radial
