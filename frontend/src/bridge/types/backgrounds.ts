// Records of the background-video tools as the back end sends and takes them
// (src/addon/bik/bik.h).

/** A package of the add-on list that carries .bik files. */
export interface AddonWithBik {
  name: string
  path: string
  title: string
  image: string
  biks: string[]
}

/** One .bik file inside a package (its internal path). */
export interface BikFileInfo {
  name: string
}

/** An internal path of a package and the file name to write it under. */
export interface BikMapping {
  source: string
  target: string
}

/** A file on disk and the file name to copy it to. */
export interface BikCopyMapping {
  source: string
  target: string
}

/** Payload of "backup:progress". */
export interface BackupProgress {
  current: number
  total: number
  name: string
}
