// State of the installed-campaigns page: the shared scan, the search, the chosen campaign,
// ratings of the campaigns found in the catalogue and the public servers playing each map.
import { computed, ref, shallowRef } from 'vue'
import { api } from '@/bridge'
import type { MyCampaignItem } from '@/bridge/types/mymaps'
import type { RatingInfo, ServerBasic } from '@/bridge/types/service-records'
import { errorText, unwrapEnvelope } from '@/lib/errors'
import { loadLaunchConfig } from '@/lib/storage'
import { buildCards, campaignFor, matchesCampaign, serversByMap, serversOn } from './maps'
import { useMapCommunity } from './useMapCommunity'
import { useMyMapsScan } from './useMyMapsScan'

export function useMyMaps() {
  const scan = useMyMapsScan()
  const community = useMapCommunity()
  const gamePath = ref(loadLaunchConfig().gamePath)
  const search = ref('')
  const chosen = ref<MyCampaignItem | null>(null)
  const ratings = shallowRef<Record<string, RatingInfo>>({})
  const servers = shallowRef<ServerBasic[]>([])
  const serversError = ref('')

  const campaigns = computed(() => scan.result.value?.campaigns ?? [])
  const shown = computed(() => campaigns.value.filter((c) => matchesCampaign(c, search.value)))
  const serverIndex = computed(() => serversByMap(servers.value))
  const cards = computed(() => buildCards(community.entries.value, null, new Map(), ratings.value))

  /** The catalogue map this campaign is, when the catalogue lists it. */
  function catalogueMap(c: MyCampaignItem) {
    return cards.value.find((card) => campaignFor(card, [c]) === c) ?? null
  }
  const serversFor = (c: MyCampaignItem) => serversOn(c, serverIndex.value)

  async function loadServers(): Promise<void> {
    serversError.value = ''
    try {
      const answer = await api.GetPublicServers({
        page: 1,
        pageSize: 1000,
        query: '',
        sort: '',
        showOnline: true,
        showEmpty: false,
        showOfficial: true,
        showThird: true,
        modes: [],
      })
      servers.value = unwrapEnvelope(answer).servers ?? []
    } catch (err) {
      serversError.value = errorText(err)
    }
  }

  async function loadRatings(): Promise<void> {
    const ids = campaigns.value.map((c) => catalogueMap(c)?.id).filter((id): id is string => !!id)
    if (ids.length === 0) return
    try {
      ratings.value = unwrapEnvelope(await api.GetRatings(ids)).ratings ?? {}
    } catch {
      // ratings are an extra
    }
  }

  async function run(): Promise<void> {
    gamePath.value = loadLaunchConfig().gamePath
    if (!gamePath.value) return
    if (community.entries.value.length === 0) void community.store.preload()
    void loadServers()
    await scan.scan(gamePath.value)
    const keep = chosen.value
    chosen.value = keep ? (campaigns.value.find((c) => c.scriptPath === keep.scriptPath && c.displayTitle === keep.displayTitle) ?? null) : null
    await loadRatings()
  }

  return { scan, gamePath, search, chosen, campaigns, shown, ratings, serversError, catalogueMap, serversFor, run }
}
