// peaks and pauses end to end, on a file the ffmpeg program makes with known silent spans.
#include "cli_runner.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vellumark::test;

namespace {

// 10 s: tone in [0, 2), [3.5, 6) and [6.5, 8) s, silence elsewhere.
std::filesystem::path makeSpans(const TemporaryFolder& folder, const std::string& name,
                                const std::string& codec) {
    // ffmpeg picks the container from the extension of the name, so the name and the codec options
    // have to fit each other.
    const auto file = folder / name;
    // The bracket is 1 in a tone span and 0 outside: at 1 s lt(t,2) gives 1, at 3 s every term is
    // 0. Input from /dev/null keeps ffmpeg from reading the test's own standard input.
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i \"aevalsrc=exprs='0.8*sin(2*PI*440*t)*(lt(t,2)+"
        "gte(t,3.5)*lt(t,6)+gte(t,6.5)*lt(t,8))':s=44100:d=10\" " +
        codec + " " + shellQuoted(file) + " </dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg failed");
    return file;
}

} // namespace

// Both the sampled and the --exact form must have the same layout, length and levels.
TEST(AudioCommands, PeaksJsonHasAudiowaveformsLayoutAndTheAskedWidth) {
    TemporaryFolder folder;
    const auto file = makeSpans(folder, "spans.m4a", "-c:a aac");
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, std::vector<std::string>{"--exact"}}) {
        std::vector<std::string> args = {"peaks", "--json", "--width", "50", file.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const CliResult result = runCli(args);
        ASSERT_EQ(result.status, 0) << result.err;
        // The ordered form keeps the keys as printed, so the comparison below checks their order
        // too.
        const auto json = nlohmann::ordered_json::parse(result.out);
        std::vector<std::string> keys;
        for (const auto& item : json.items()) keys.push_back(item.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"version", "channels", "sample_rate",
                                                  "samples_per_pixel", "bits", "length", "data"}));
        EXPECT_EQ(json["version"], 2);
        EXPECT_EQ(json["channels"], 1);
        EXPECT_EQ(json["bits"], 16);
        EXPECT_EQ(json["sample_rate"], 44100);
        // 441000 frames in 50 pixels are 8820 each, or 0.2 s; codec padding or rounding may move
        // the count by one.
        EXPECT_NEAR(json["length"].get<double>(), 50, 1);
        // A pixel is a minimum and then a maximum, so the maximum of pixel 22 is value 45.
        EXPECT_EQ(json["data"].size(), 2 * json["length"].get<std::size_t>());
        // Pixel 22 is 4.4 s in, loud; pixel 45 is 9 s in, silent.
        EXPECT_GT(json["data"][2 * 22 + 1].get<int>(), 20000);
        EXPECT_LT(json["data"][2 * 45 + 1].get<int>(), 300);
    }
}

TEST(AudioCommands, PausesListTheSilentSpans) {
    TemporaryFolder folder;
    const auto file = makeSpans(folder, "spans.mp3", "-c:a libmp3lame");
    const CliResult text = runCli({"pauses", file.string()});
    ASSERT_EQ(text.status, 0) << text.err;
    // Milliseconds are printed only where there are some. The gap from 6 to 6.5 s is under the
    // default minimum length and is not listed.
    EXPECT_EQ(text.out, "0:02  0:03.500\n0:08  0:10\n");

    // The option takes seconds, while the JSON gives milliseconds.
    const CliResult json = runCli({"pauses", "--json", "--min-length", "0.4", file.string()});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto pauses = nlohmann::json::parse(json.out);
    ASSERT_EQ(pauses.size(), 3u); // the 0.5 s gap counts now
    EXPECT_EQ(pauses[1]["start"], 6000);
    EXPECT_EQ(pauses[1]["end"], 6500);

    // The tone peaks at 0.8 of full scale, about -1.9 dB, so under a threshold of -1 dB the whole
    // file is one pause.
    EXPECT_EQ(runCli({"pauses", "--threshold", "-1", file.string()}).out, "0:00  0:10\n");
}

TEST(AudioCommands, WhatCannotBeDecodedFailsWithTheFilesName) {
    TemporaryFolder folder;
    writeFile(folder / "notes.mp3", bytesOf("not audio\n"));
    for (const char* command : {"peaks", "pauses"}) {
        const CliResult result = runCli({command, (folder / "notes.mp3").string()});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.find("notes.mp3: Cannot decode the audio of notes.mp3") !=
                    std::string::npos)
            << result.err;
    }
    // x.mp3 does not exist, yet the status is 2 and not 1: option values are refused before the
    // file matters.
    EXPECT_EQ(runCli({"peaks", "--width", "0", "x.mp3"}).status, 2);
    EXPECT_EQ(runCli({"pauses", "--min-length", "-1", "x.mp3"}).status, 2);
}
