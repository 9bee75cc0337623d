#pragma once
// Sound players: the event sounds (klingeln.wav, ruf.wav, connect.wav, hangup.wav) and the
// premium-rate alarm's error sound (alarm.wav) by file name. Playing never blocks; a missing file or no audio device plays nothing.
#include <QObject>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/runtime/ports.h"

class QSoundEffect;

namespace linovex::desktop {

// SoundPlayer: the run time's sound port (play by file name, never blocking).
using SoundPlayer = linovex::SoundPlayer;

// soundFolders: where sounds are looked up: the program folder, then the installed data folder.
std::vector<std::string> soundFolders(const std::string& programFolder);

// findSoundFile: the first regular file named fileName in folders; "" when there is none or
// when fileName holds a folder part.
std::string findSoundFile(const std::vector<std::string>& folders, const std::string& fileName);

// SoundEffectPlayer: Qt Multimedia's QSoundEffect, one effect per file, loaded on first use.
class SoundEffectPlayer final : public QObject, public SoundPlayer {
    Q_OBJECT
public:
    SoundEffectPlayer(std::vector<std::string> folders, QObject* parent = nullptr);
    ~SoundEffectPlayer() override;
    bool play(const std::string& fileName) override;
    // lastPlayed: the path of the sound started last ("" when none could be played).
    const std::string& lastPlayed() const { return lastPlayed_; }

private:
    std::vector<std::string> folders_;
    std::map<std::string, QSoundEffect*> effects_;
    QSoundEffect* playing_ = nullptr;
    std::string lastPlayed_;
};

}  // namespace linovex::desktop
