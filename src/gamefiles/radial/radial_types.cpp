// JSON forms of the studio's records and its fixed label tables.
#include "gamefiles/radial/radial.h"

namespace quivlet {

using nlohmann::json;

namespace {

// Missing keys and null keep the field's default; wrong types are errors.
template <typename T>
void take(const json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it != j.end() && !it->is_null()) it->get_to(out);
}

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

void to_json(json& j, const RadialPoint& p) { j = json{{"x", p.X}, {"y", p.Y}}; }
void from_json(const json& j, RadialPoint& p) {
  take(j, "x", p.X);
  take(j, "y", p.Y);
}

void to_json(json& j, const RadialSectorText& v) {
  j = json{{"key", v.Key}, {"text", v.Text}, {"command", v.Command}};
}
void from_json(const json& j, RadialSectorText& v) {
  take(j, "key", v.Key);
  take(j, "text", v.Text);
  take(j, "command", v.Command);
}

void to_json(json& j, const RadialSectorConfig& v) {
  j = json{{"key", v.Key}, {"enabled", v.Enabled}, {"shape", v.Shape}};
}
void from_json(const json& j, RadialSectorConfig& v) {
  take(j, "key", v.Key);
  take(j, "enabled", v.Enabled);
  take(j, "shape", v.Shape);
}

void to_json(json& j, const RadialListEdit& v) { j = json{{"key", v.Key}, {"sectors", v.Sectors}}; }
void from_json(const json& j, RadialListEdit& v) {
  take(j, "key", v.Key);
  take(j, "sectors", v.Sectors);
}

void to_json(json& j, const RadialTheme& v) {
  j = json{{"defaultFg", v.DefaultFg},   {"defaultBg", v.DefaultBg}, {"armedBg", v.ArmedBg},
           {"disabledBg", v.DisabledBg}, {"lineColor", v.LineColor}, {"drawBorder", v.DrawBorder}};
}
void from_json(const json& j, RadialTheme& v) {
  take(j, "defaultFg", v.DefaultFg);
  take(j, "defaultBg", v.DefaultBg);
  take(j, "armedBg", v.ArmedBg);
  take(j, "disabledBg", v.DisabledBg);
  take(j, "lineColor", v.LineColor);
  take(j, "drawBorder", v.DrawBorder);
}

void to_json(json& j, const RadialMenuConfig& v) {
  j = json{{"width", v.Width}, {"height", v.Height}, {"layoutOnly", v.LayoutOnly},
           {"lists", v.Lists}, {"sectors", v.Sectors}, {"theme", v.Theme}};
}
void from_json(const json& j, RadialMenuConfig& v) {
  take(j, "width", v.Width);
  take(j, "height", v.Height);
  take(j, "layoutOnly", v.LayoutOnly);
  take(j, "lists", v.Lists);
  take(j, "sectors", v.Sectors);
  take(j, "theme", v.Theme);
}

void to_json(json& j, const RadialSectorState& v) {
  j = json{{"key", v.Key},         {"name", v.Name},          {"enabled", v.Enabled},
           {"shape", v.Shape},     {"labelText", v.LabelText}};
}
void to_json(json& j, const RadialListState& v) {
  j = json{{"key", v.Key}, {"label", v.Label}, {"conditions", v.Conditions}, {"sectors", v.Sectors}};
}
void to_json(json& j, const RadialMenuState& v) {
  j = json{{"gameDir", v.GameDir}, {"addonPath", v.AddonPath}, {"installed", v.Installed},
           {"width", v.Width},     {"height", v.Height},       {"sectors", v.Sectors},
           {"lists", v.Lists},     {"theme", v.Theme}};
}

std::string radialDirectionName(std::string_view key) {
  const char* label = lookup(kRadialDirections, key);
  return label ? std::string(key) + "（" + label + "）" : std::string();
}

std::string radialListLabel(const std::vector<std::string>& conditions) {
  std::string out;
  for (size_t i = 0; i < conditions.size(); ++i) {
    const std::string& c = conditions[i];
    const char* name = i == 0 ? lookup(kListNames, c) : nullptr;
    if (!name) name = lookup(kConditionNames, c);
    if (i) out += " · ";
    out += name ? name : c;
  }
  return out;
}

}  // namespace quivlet
