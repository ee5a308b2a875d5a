#pragma once

#include "UInputProperties.h"

#include <QList>
#include <QString>

// How the tracks of an input are named to the user, in French.

// A language tag as a French word, lower case ("fre" gives "français"); an unknown tag as it is.
QString LanguageName(const QString &tag);
// The same with a capital: "Français".
QString LanguageTitle(const QString &tag);
// The channels as a word: "mono", "stéréo", "5.1", "7.1", "4 canaux"; empty when unknown.
QString ChannelsText(int channels);

// "Français — stéréo — Commentaires"; a track without a language is "Piste 2" (its place among
// the sound tracks, from 1).
QString SoundTrackLabel(const TSoundTrack &track, int place);
// "Anglais — Forcés — Signes"; "Sous-titres 1" without a language.
QString SubtitleTrackLabel(const TSubtitleTrack &track, int place);
