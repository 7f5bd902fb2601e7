#include "app/session/MediaLibraries.h"

namespace media {

MediaLibraries& Libraries() {
  static MediaLibraries libraries;
  return libraries;
}

}  // namespace media
