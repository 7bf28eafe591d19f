#include "ui/tuning/ScalePresets.h"

namespace velmora::ui
{
std::vector<double> makeEqualDivisions (double period, int steps)
{
    std::vector<double> degrees { 0.0 };
    for (int k = 1; k <= steps; ++k)
        degrees.push_back ((k * period) / steps);
    return degrees;
}

ScalePreset make12NotePreset (int id, const char* name, const std::array<double, 12>& cents)
{
    ScalePreset preset { id, name, cents, { 0.0 } };
    for (int i = 1; i < 12; ++i)
        preset.degrees.push_back (100.0 * i + cents[(size_t) i]);
    preset.degrees.push_back (1200.0);
    return preset;
}

const std::vector<ScalePreset>& getScalePresets()
{
    static const std::vector<ScalePreset> presets = []
    {
        constexpr double tritave = 1901.9550008653873; // 1200 * log2 (3)
        return std::vector<ScalePreset> {
            { 1, "Equal Temperament 12-TET", {}, makeEqualDivisions (1200.0, 12) },
            make12NotePreset (2, "Pythagorean Tuning", { 0, 13.69, 3.91, 17.6, 7.82, -1.96, 11.73, 1.96, 15.64, 5.87, 19.55, 9.78 }),
            make12NotePreset (3, "Just Intonation Major", { 0, 11.73, 3.91, 15.64, -13.69, -1.96, -9.78, 1.96, 13.69, -15.64, 17.6, -11.73 }),
            make12NotePreset (4, "Quarter-comma Meantone", { 0, -23.46, -6.84, 10.26, -13.69, 3.42, -20.51, -3.42, -27.37, -10.26, 6.84, -17.1 }),
            make12NotePreset (5, "Werckmeister III", { 0, -9.78, -7.82, -5.87, -9.78, -1.96, -11.73, -3.91, -7.82, -11.73, -3.91, -7.82 }),
            make12NotePreset (6, "Kirnberger III", { 0, -9.78, -6.84, -5.87, -13.69, -1.96, -9.78, -3.42, -7.82, -10.26, -3.91, -11.73 }),
            make12NotePreset (7, "Vallotti", { 0, -5.87, -3.91, -1.96, -7.82, 1.96, -7.82, -1.96, -3.91, -5.87, 0, -9.78 }),
            make12NotePreset (8, "Young Temperament", { 0, -7.82, -5.87, -3.91, -7.82, -1.96, -9.78, -3.91, -5.87, -7.82, -1.96, -9.78 }),
            { 9, "Arabic 24-TET / Quarter Tone", {}, makeEqualDivisions (1200.0, 24) },
            { 10, "Bohlen-Pierce", { 0, 46.3, -7.4, 38.9, -14.8, 31.5, -22.1, 24.2, -29.5, 16.8, -36.9, 9.4 },
              makeEqualDivisions (tritave, 13) },
            make12NotePreset (11, "Arabic Maqam Rast 12-note", { 0, 0, 0, 0, -50, 0, 0, 0, 0, 0, 0, -50 }),
            make12NotePreset (12, "Arabic Maqam Bayati 12-note", { 0, 50, 0, -50, 0, 0, 0, 0, -50, 0, 0, 0 }),
            make12NotePreset (13, "Arabic Maqam Hijaz 12-note", { 0, 0, -50, 0, 0, 0, 0, 0, 0, -50, 0, 0 }),
            make12NotePreset (14, "Arabic Maqam Saba 12-note", { 0, 50, 0, -50, -50, 0, 0, 0, -50, 0, 0, 0 }),
            make12NotePreset (15, "Turkish Makam Hicaz 12-note", { 0, 12, -10, 8, 0, 0, 0, 0, 8, -10, 0, 0 }),
            make12NotePreset (16, "Turkish Makam Ussak 12-note", { 0, 0, -20, 0, -55, 0, 0, 0, -20, 0, 0, -55 }),
            make12NotePreset (17, "Turkish Makam Segah 12-note", { 0, 0, 0, -35, 0, 0, 0, 0, -35, 0, 0, -35 }),
            make12NotePreset (18, "Israeli Ahava Rabbah 12-note", { 0, 0, -20, 0, 0, 0, 0, 0, 0, -20, 0, 0 }),
            make12NotePreset (19, "Israeli Misheberakh 12-note", { 0, 0, -20, 0, 0, 0, -20, 0, 0, -20, 0, 0 }),
            make12NotePreset (20, "Persian Dastgah Shur 12-note", { 0, 0, -35, 0, 0, 0, 0, 0, -35, 0, 0, -35 }),
        };
    }();
    return presets;
}
} // namespace velmora::ui
