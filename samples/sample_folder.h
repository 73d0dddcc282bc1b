// The user's sample folder: where it is, how a file becomes a sample reference (its '/'-joined path
// relative to the folder) and back, and the scanned tree of folders and ".wav" files the picker shows.
// References come from presets and hosts, so resolving one never leaves the sample folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmorant::ui {

struct SampleFile {
    std::string name; // file name without its extension
    std::filesystem::path path;
};

struct SampleFolder {
    std::string name;
    std::filesystem::path path;
    std::vector<SampleFolder> folders; // only folders with a sample somewhere below them
    std::vector<SampleFile> files;
};

// The configuration root's "samples" folder; empty without a configuration root. Creates nothing.
std::filesystem::path samples_dir();

// The reference of a file inside the sample folder ("." for the folder itself), or "" when the file
// lies outside it. Purely lexical: nothing on disk is consulted.
std::string sample_reference(const std::filesystem::path& file);

// The file a reference names, or an empty path for a rooted reference, one with a ".." component,
// or when there is no sample folder.
std::filesystem::path resolve_sample_reference(const std::string& reference);

// At most eight levels of folders below `root`, each folder's entries ordered by lower-cased name
// (C locale, byte-wise; equal names keep no defined order); hidden entries are skipped, errors
// shorten the tree.
SampleFolder scan_samples(const std::filesystem::path& root);

} // namespace velmorant::ui
