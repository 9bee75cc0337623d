/*
 * Looks a sound's file name up in an ordered list of folders and plays it through an effect kept
 * per path, stopping the previous sound first.
 */
#include "app/desktop/sound_player.h"

#include <sys/stat.h>

#include <QSoundEffect>
#include <QUrl>

#include "app/runtime/data_folders.h"

namespace linovex::desktop {

std::vector<std::string> soundFolders(const std::string& programFolder) {
    return {programFolder, installedDataFolder() + "/sounds/"};
}

std::string findSoundFile(const std::vector<std::string>& folders, const std::string& fileName) {
    if (fileName.empty() || fileName.find('/') != std::string::npos) return {};
    for (const std::string& folder : folders) {
        // Joined without adding a slash, so a non-empty folder must end in one: "/a/" and "x.wav"
        // give "/a/x.wav".
        const std::string path = (folder.empty() ? std::string("./") : folder) + fileName;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
    }
    return {};
}

SoundEffectPlayer::SoundEffectPlayer(std::vector<std::string> folders, QObject* parent)
    : QObject(parent), folders_(std::move(folders)) {}

SoundEffectPlayer::~SoundEffectPlayer() = default;  // the effects are children

bool SoundEffectPlayer::play(const std::string& fileName) {
    const std::string path = findSoundFile(folders_, fileName);
    // The running sound stops even when the new file was not found.
    if (playing_ != nullptr) playing_->stop();
    playing_ = nullptr;
    lastPlayed_.clear();
    if (path.empty()) return false;
    // A reference to the map's slot, null for a new path, so the assignment below stores the
    // effect for later calls.
    QSoundEffect*& effect = effects_[path];
    if (effect == nullptr) {
        effect = new QSoundEffect(this);
        effect->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
    }
    effect->play();  // queued by QSoundEffect until loaded; silent without a device
    playing_ = effect;
    lastPlayed_ = path;
    return true;
}

}  // namespace linovex::desktop
