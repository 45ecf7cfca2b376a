// ScanMyMaps: installed campaigns and what they miss.
export interface MyCampaignItem {
  identifier: string
  displayTitle: string
  scriptPath: string
  scriptPkg: string
  chapters: string[]
  missingMaps: string[]
  ownerVpks: string[]
  requiredVpks: string[]
  optionalCnt: number
  requiredRefs: number
  missingRefs: number
  missingRate: number
  missing: boolean
  refCount: number
  official: boolean
}

export interface MyMapsResult {
  gamePath: string
  addonDir: string
  totalVpks: number
  officialPaths: number
  campaignCount: number
  campaigns: MyCampaignItem[]
  elapsedMs: number
  warnings: string[]
}
