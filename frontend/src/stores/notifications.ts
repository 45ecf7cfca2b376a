// The notification centre: entries newest first (at most 60, kept in local storage), the
// unread badge, and the desktop toast for each new entry when desktop notifications are on.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { api } from '@/bridge'
import { addEntry, badgeText, makeEntry, parseEntries, type NoticeEntry, type NoticeInput } from '@/features/notifications/notices'
import { KEYS, readEnabled, readJSON, writeJSON, writeText } from '@/lib/storage'

export const useNotificationsStore = defineStore('notifications', () => {
  const entries = ref<NoticeEntry[]>(parseEntries(readJSON(KEYS.notifications)))
  const desktopEnabled = ref(readEnabled(KEYS.desktopNotifications))
  const badgeEnabled = ref(readEnabled(KEYS.badge))

  const unread = computed(() => entries.value.filter((e) => !e.read).length)
  const badge = computed(() => (badgeEnabled.value ? badgeText(unread.value) : ''))

  function persist() {
    writeJSON(KEYS.notifications, entries.value)
  }

  /** Adds an entry; `quiet` keeps it out of the desktop toast. */
  function notify(input: NoticeInput, options: { quiet?: boolean } = {}): NoticeEntry {
    const entry = makeEntry(input)
    entries.value = addEntry(entries.value, entry)
    persist()
    if (desktopEnabled.value && !options.quiet) {
      const { read: _read, ...payload } = entry
      api.PushDesktopNotification(payload).catch((err) => console.warn('[notify] desktop toast failed', err))
    }
    return entry
  }

  function markRead(id?: string) {
    entries.value = entries.value.map((e) => (id === undefined || e.id === id ? { ...e, read: true } : e))
    persist()
  }

  function remove(id: string) {
    entries.value = entries.value.filter((e) => e.id !== id)
    persist()
  }

  function clear() {
    entries.value = []
    persist()
  }

  function setDesktopEnabled(on: boolean) {
    desktopEnabled.value = on
    writeText(KEYS.desktopNotifications, on ? '1' : '0')
  }

  function setBadgeEnabled(on: boolean) {
    badgeEnabled.value = on
    writeText(KEYS.badge, on ? '1' : '0')
  }

  return { entries, unread, badge, desktopEnabled, badgeEnabled, notify, markRead, remove, clear, setDesktopEnabled, setBadgeEnabled }
})
