// Makes every embedded resource of the plug-in from code: the 30 cabinet impulse responses, the
// 16 pictures and the BinaryData sources that carry them. Output depends on nothing but this
// program, so every run writes the same bytes.
//
// Usage: varn_resource_generator <output folder>
#include "Artwork.h"
#include "BinaryDataSource.h"
#include "CabinetImpulse.h"
#include "JpegEncoder.h"
#include "ResourceTable.h"
#include "WaveFile.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** Byte sizes the pictures are shipped at. */
const std::map<std::string, std::size_t>& pictureSizes()
{
    // Filled on first use and only read afterwards. Besides giving the lengths, its keys decide in
    // main() which files count as pictures.
    static const std::map<std::string, std::size_t> sizes {
        { "jack_socket.png", 731566 },        { "panel_steel.png", 1035820 },
        { "rack_screw.png", 665148 },         { "front_panel_tolex.png", 1140203 },
        { "knob_vintage.png", 580436 },       { "pilot_light.png", 781435 },
        { "industrial_mesh.png", 931724 },    { "premium_tolex.png", 1292668 },
        { "vintage_cloth.png", 1399802 },     { "carbon_fiber.png", 1040456 },
        { "cab_stadium.png", 950915 },        { "cab_vintage_bright.png", 1049858 },
        { "cab_vintage_muffled.png", 1237949 }, { "cab_open_back.png", 939886 },
        { "cab_doom.png", 992040 },           { "cab_boxy.png", 1234133 },
    };
    return sizes;
}

// The bytes returned have exactly the length listed in pictureSizes(); a name with no entry there
// makes at() throw std::out_of_range.
std::vector<std::uint8_t> makePicture(const std::string& fileName)
{
    const varngen::JpegEncoder encoder(varngen::drawArtwork(fileName));
    auto bytes = encoder.encodeToSize(pictureSizes().at(fileName));
    // An empty vector is how encodeToSize() reports that even its lowest quality is too large.
    // Throwing here keeps an empty picture out of the output.
    if (bytes.empty())
        throw std::runtime_error("picture does not fit its size: " + fileName);
    return bytes;
}

std::vector<std::uint8_t> makeImpulse(const std::string& fileName)
{
    const auto ir = varngen::designCabinetImpulse(fileName);
    return varngen::encodeStereoWave24(ir.left, ir.right, varngen::impulseSampleRate);
}

// Replaces whatever the file held. The folder must already exist, since ofstream creates files but
// no directories; a failed open leaves the stream in error, so the test after the write catches
// that too.
void writeFile(const std::string& path, const void* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];

    try
    {
        const auto table = varngen::buildResourceTable();
        // Sized up front, so each worker writes only its own slots and no vector grows while the
        // threads run.
        std::vector<std::vector<std::uint8_t>> contents(table.size());

        // Each resource is made on its own, so they can be made side by side; the result does
        // not depend on which thread makes which.
        std::vector<std::exception_ptr> failures(table.size());
        // An exception that leaves a thread's function ends the program, so each one is parked in
        // its slot for the main thread to rethrow.
        auto make = [&](std::size_t i) {
            try
            {
                const auto& name = table[i].fileName;
                // A picture missing from the size map would be taken for an impulse response here.
                const bool isPicture = pictureSizes().count(name) != 0;
                contents[i] = isPicture ? makePicture(name) : makeImpulse(name);
            }
            catch (...)
            {
                failures[i] = std::current_exception();
            }
        };
        // Worker w takes entries w, w + 4, w + 8 and so on. The table's 46 entries split into 12,
        // 12, 11 and 11, and the 16 pictures at its end fall four to each worker.
        const std::size_t workers = 4;
        std::vector<std::thread> threads;
        for (std::size_t w = 0; w < workers; ++w)
            threads.emplace_back([&, w] {
                for (std::size_t i = w; i < table.size(); i += workers)
                    make(i);
            });
        // Joining comes before the slots are read and before the rethrow below, because destroying
        // a thread that is still joinable terminates the program.
        for (auto& t : threads)
            t.join();
        for (const auto& failure : failures)
            if (failure)
                std::rethrow_exception(failure);

        // Writing starts only once every resource has been made, so a failure while making them
        // leaves the folder untouched.
        for (std::size_t i = 0; i < table.size(); ++i)
            writeFile(folder + "/" + table[i].fileName, contents[i].data(), contents[i].size());

        const auto header = varngen::makeBinaryDataHeader(table, contents);
        const auto source = varngen::makeBinaryDataSource(table, contents);
        writeFile(folder + "/BinaryData.h", header.data(), header.size());
        writeFile(folder + "/BinaryData.cpp", source.data(), source.size());
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "resource generator: %s\n", e.what());
        return 1;
    }
    return 0;
}
