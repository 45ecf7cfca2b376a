// Download tasks as the back end reports them (GetDownloads).
export type TaskStatus = 'running' | 'paused' | 'pending' | 'complete' | 'failed' | 'canceled'

export interface DownloadTask {
  id: string
  url: string
  filename: string
  status: TaskStatus
  progress: number
  total_size: number
  downloaded_size: number
  speed: string
  error?: string
  created_at: number
  completed_at?: number
  dest_path?: string
}
