// The music players' pure steps and the artwork store.
#include "music/music.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "support/temp_dir.h"

namespace {

TEST(MusicResume, WholePhrasesOnly) {
    const struct {
        const char* text;
        bool want;
    } cases[] = {
        {"play some music", true},
        {"  PLAY Some Music ", true},
        {"play some music now", false},
        {"resume", false},
        {"resume playing", true},
        {"play my music", true},
        {"play", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(music::resume_asked(c.text), c.want) << c.text;
}

TEST(MusicPlayers, MusicBeforeSpotifyWhateverTheOrder) {
    using music::Player;
    const struct {
        std::vector<std::string> names;
        std::vector<Player> want;
    } cases[] = {
        {{"org.mpris.MediaPlayer2.spotify", "org.mpris.MediaPlayer2.rhythmbox"}, {Player::Music, Player::Spotify}},
        {{"org.mpris.MediaPlayer2.spotify"}, {Player::Spotify}},
        {{"org.mpris.MediaPlayer2.spotify.instance42"}, {Player::Spotify}},
        {{"org.mpris.MediaPlayer2.spotifyish"}, {Player::Music}},
        {{"org.mpris.MediaPlayer2.vlc"}, {Player::Music}},
        {{"org.freedesktop.Notifications", "org.example.spotify"}, {}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(music::players_of(c.names), c.want) << (c.names.empty() ? "none" : c.names.front());
}

TEST(MusicPlaylist, WordsWithoutFillers) {
    EXPECT_EQ(music::playlist_words("my chill playlist"), "chill");
    EXPECT_EQ(music::playlist_words("The   Road  Trip"), "Road Trip");
    EXPECT_EQ(music::playlist_words("the playlist"), "the playlist") << "no word left: the text itself";
}

// Reference values: Python's bytes hash with PYTHONHASHSEED=0 (SipHash-1-3, zero keys).
TEST(MusicHash, SipHash13KnownAnswers) {
    EXPECT_EQ(music::siphash13("a\xff"), 0x719b50b9a4f0e9f3ULL);
    EXPECT_EQ(music::siphash13("Song\tArtist\tAlbum\xff"), 0x609cfa91fdcaeacaULL);
    EXPECT_EQ(music::siphash13("0123456789abcdef-long key\xff"), 0x8a598ccecfc6a8eaULL);
}

std::set<std::string> files_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MusicArtwork, KindsByTheirSignature) {
    testing_support::TempDir tmp;
    const std::string folder = tmp / "Now Playing";
    const struct {
        std::string bytes;
        const char* ext;  // null: not stored
    } cases[] = {
        {"\xff\xd8\xff", "jpg"}, {"\x89PN", nullptr}, {std::string("\x89PNG") + "anything", "png"},
        {"GIF89a", nullptr},     {"\xff", nullptr},
    };
    for (const auto& c : cases) {
        const auto path = music::artwork_file(folder, "key", c.bytes);
        if (!c.ext) {
            EXPECT_FALSE(path) << c.bytes;
            continue;
        }
        ASSERT_TRUE(path) << c.bytes;
        EXPECT_TRUE(path->ends_with(std::string(".") + c.ext)) << *path;
        EXPECT_EQ(read_file(*path), c.bytes);
    }
}

TEST(MusicArtwork, KeepsOnlyTheLastTrackInAPrivateFolder) {
    testing_support::TempDir tmp;
    const std::string folder = tmp / "data/Now Playing";
    const std::string a_bytes = "\xff\xd8 track A", b_bytes = std::string("\x89PNG") + " track B";
    const auto a = music::artwork_file(folder, "A\tArtist\tAlbum", a_bytes);
    ASSERT_TRUE(a);
    const auto b = music::artwork_file(folder, "B\tArtist\tAlbum", b_bytes);
    ASSERT_TRUE(b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(files_in(folder), std::set<std::string>{std::filesystem::path(*b).filename().string()});
    const auto again = music::artwork_file(folder, "A\tArtist\tAlbum", a_bytes);
    EXPECT_EQ(again, a) << "the same track keeps its name";
    EXPECT_EQ(files_in(folder), std::set<std::string>{std::filesystem::path(*a).filename().string()});
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A link planted under the artwork's name is replaced, never written through.
TEST(MusicArtwork, NeverWritesThroughALink) {
    testing_support::TempDir tmp;
    const std::string folder = tmp.mkdir("art");
    const std::string victim = tmp.write("victim.txt", "keep me");
    const auto first = music::artwork_file(folder, "K", "\xff\xd8 one");
    ASSERT_TRUE(first);
    std::filesystem::remove(*first);
    std::filesystem::create_symlink(victim, *first);
    const auto second = music::artwork_file(folder, "K", "\xff\xd8 two");
    ASSERT_TRUE(second);
    EXPECT_EQ(read_file(victim), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(*second));
    EXPECT_EQ(read_file(*second), "\xff\xd8 two");

    // A folder that is itself a link is refused.
    const std::string linked = tmp / "linked";
    std::filesystem::create_directory_symlink(tmp.mkdir("elsewhere"), linked);
    EXPECT_FALSE(music::artwork_file(linked, "K", "\xff\xd8 three"));
    EXPECT_TRUE(std::filesystem::is_empty(tmp / "elsewhere"));
}

}  // namespace
