// A file dropped on a web view makes it navigate to that file, which would replace the
// whole interface. The shell reports drops as "window:file-drop"; the page only has to
// refuse the browser's default handling everywhere.
export function preventFileNavigation(doc: Document = document): () => void {
  const refuse = (event: DragEvent) => event.preventDefault()
  doc.addEventListener('dragover', refuse)
  doc.addEventListener('drop', refuse)
  return () => {
    doc.removeEventListener('dragover', refuse)
    doc.removeEventListener('drop', refuse)
  }
}
