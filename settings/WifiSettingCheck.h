#pragma once

#include <QString>

class QTextCodec;

// The Wi-Fi network name and key of the settings form go to config.ini, whose
// texts are in configCodec (the store's CConfigFile::TextCodec: GB2312, or
// UTF-8 for a file saved with a byte-order mark), and, in the device commands,
// to every Wi-Fi camera. The first reason, in the operator's words, why they
// can't, naming the field and what to do; empty when both can.
QString WifiSettingProblem(const QString& ssid, const QString& password, const QTextCodec* configCodec);
