#pragma once

#include <QIODevice>

#include "base/output_file.h"

// Qt's encoders (QImage's PNG writer, QPdfWriter) writing into an output file of the core: every
// byte goes through its checks, whatever the encoder makes of a failed write (QPainter::end() on a
// QPdfWriter answers true after one). Commit the file afterwards; it knows whether all went well.
// Header-only, so that qztool, which has no widgets, and the viewer share it.
class COutputDevice : public QIODevice {
 public:
  explicit COutputDevice(COutputFile& file) : m_file(file) {
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  }

  bool seek(qint64 position) override {
    return position >= 0 && QIODevice::seek(position) && m_file.Seek(static_cast<uint64_t>(position));
  }
  qint64 size() const override { return static_cast<qint64>(m_file.Size()); }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 length) override {
    return m_file.Write(data, static_cast<size_t>(length)) ? length : -1;
  }

 private:
  COutputFile& m_file;
};
