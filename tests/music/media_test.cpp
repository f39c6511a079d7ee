// Sound and screen phrases and applying a change to stand-in levels.
#include "music/media.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using media::Change;
using media::Step;
using How = Step::How;

Change vol(How how, float level = 0) {
    return Change::volume({how, level});
}
Change bright(How how, float level = 0) {
    return Change::brightness({how, level});
}

TEST(MediaParse, Phrases) {
    const struct {
        const char* text;
        std::optional<Change> want;
    } cases[] = {
        {"mute", Change::muting(true)},
        {"  MUTE  ", Change::muting(true)},
        {"mute the sound", Change::muting(true)},
        {"mute it", std::nullopt},
        {"unmute volume", Change::muting(false)},
        {"louder", vol(How::Up)},
        {"turn it down", vol(How::Down)},
        {"dim the screen", bright(How::Down)},
        {"volume", vol(How::Current)},
        {"volume up", vol(How::Up)},
        {"vol louder", vol(How::Up)},
        {"set volume to higher", vol(How::Up)},
        {"brightness louder", std::nullopt},
        {"brightness brighter", bright(How::Up)},
        {"volumes 20", std::nullopt},
        {"volx", std::nullopt},
        {"volume to 35%", vol(How::To, 0.35f)},
        {"volume at 35", vol(How::To, 0.35f)},
        {"vol 35 %", vol(How::To, 0.35f)},
        {"set the volume to 35", vol(How::To, 0.35f)},
        {"volume to to 20", vol(How::To, 0.2f)},
        {"volume at to 20", std::nullopt},
        {"volume 0", vol(How::To, 0)},
        {"volume off", vol(How::To, 0)},
        {"volume max", vol(How::To, 1)},
        {"set the brightness to half", bright(How::To, 0.5f)},
        {"screen brightness 70", bright(How::To, 0.7f)},
        {"volume -5", std::nullopt},
        {"volume 101", std::nullopt},
        {"volume abc", std::nullopt},
        {"volume 150", std::nullopt},
        {"volume nan", std::nullopt},
        {"volume inf", std::nullopt},
        {"volume 0x10", std::nullopt},
        {"vo", std::nullopt},
        {"dim", bright(How::Down)},
    };
    for (const auto& c : cases) {
        const auto got = media::parse(c.text);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
        if (!got)
            continue;
        EXPECT_EQ(got->target, c.want->target) << c.text;
        EXPECT_EQ(got->mute, c.want->mute) << c.text;
        EXPECT_EQ(got->step.how, c.want->step.how) << c.text;
        EXPECT_NEAR(got->step.level, c.want->step.level, 1e-6) << c.text;
    }
}

TEST(MediaPercent, RoundsHalvesAwayFromZero) {
    const struct {
        float level;
        const char* text;
    } cases[] = {{0.125f, "13%"}, {0.0f, "0%"}, {1.0f, "100%"}, {0.444f, "44%"}, {0.35f, "35%"}};
    for (const auto& c : cases)
        EXPECT_EQ(media::percent(c.level), c.text) << c.level;
}

// Stand-in levels that record what was set.
struct Fake {
    float volume = 0.4f;
    std::int32_t muted = 0;
    float brightness = 0.5f;
    std::vector<float> volume_sets, brightness_sets;
    std::vector<std::int32_t> mute_sets;

    media::Levels levels() {
        return {[this](float l) {
                    if (l >= 0 && volume >= 0) {
                        volume_sets.push_back(l);
                        volume = l;
                    }
                    return volume;
                },
                [this](std::int32_t r) {
                    if (r >= 0 && muted >= 0) {
                        mute_sets.push_back(r);
                        muted = r ? 1 : 0;
                    }
                    return muted;
                },
                [this](float l) {
                    if (l >= 0 && brightness >= 0) {
                        brightness_sets.push_back(l);
                        brightness = l;
                    }
                    return brightness;
                }};
    }
};

TEST(MediaApply, VolumeSteps) {
    const struct {
        const char* what;
        float start;
        Change change;
        const char* title;
        float after;
    } cases[] = {
        {"current keeps the level", 0.4f, vol(How::Current), "Volume 40%", 0.4f},
        {"up clamps at full", 0.95f, vol(How::Up), "Volume 100%", 1.0f},
        {"down clamps at zero", 0.04f, vol(How::Down), "Volume 0%", 0.0f},
        {"to a level", 0.4f, vol(How::To, 0.35f), "Volume 35%", 0.35f},
    };
    for (const auto& c : cases) {
        Fake f;
        f.volume = c.start;
        const auto notice = media::apply(c.change, f.levels());
        EXPECT_EQ(notice, (media::Notice{c.title, ""})) << c.what;
        ASSERT_EQ(f.volume_sets.size(), 1u) << c.what;
        EXPECT_NEAR(f.volume_sets[0], c.after, 1e-6) << c.what;
    }
}

TEST(MediaApply, VolumeAboveZeroUnmutesAndZeroLeavesMute) {
    Fake f;
    f.muted = 1;
    media::apply(vol(How::To, 0), f.levels());
    EXPECT_TRUE(f.mute_sets.empty()) << "setting 0 must leave the mute state alone";
    EXPECT_EQ(f.muted, 1);
    media::apply(vol(How::To, 0.3f), f.levels());
    EXPECT_EQ(f.mute_sets, std::vector<std::int32_t>{0});
    EXPECT_EQ(f.muted, 0);
}

TEST(MediaApply, UnavailableAndMuteNotices) {
    Fake none;
    none.volume = -1;
    none.muted = -1;
    none.brightness = -1;
    EXPECT_EQ(media::apply(vol(How::Up), none.levels()).title, "No Sound Output");
    EXPECT_EQ(media::apply(Change::muting(true), none.levels()),
              (media::Notice{"Can't Mute", "The sound output can't be muted."}));
    EXPECT_EQ(media::apply(bright(How::Up), none.levels()).title, "No Built-In Screen");
    EXPECT_TRUE(none.volume_sets.empty() && none.brightness_sets.empty()) << "nothing changes without a device";

    Fake f;
    EXPECT_EQ(media::apply(Change::muting(true), f.levels()).title, "Muted");
    EXPECT_EQ(media::apply(Change::muting(false), f.levels()).title, "Sound On");
    EXPECT_EQ(media::apply(bright(How::Down), f.levels()).title, "Brightness 40%");
    EXPECT_NEAR(f.brightness, 0.4f, 1e-6);
}

}  // namespace
