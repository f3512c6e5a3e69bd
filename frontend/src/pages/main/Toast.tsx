import { useStore } from './store';
import { toastStore } from './toastStore';

export function ToastArea() {
  const { message, type, serial } = useStore(toastStore);
  if (!message) return null;
  return (
    <div key={serial} className={`toast toast-${type}`} role="status" aria-live="polite" data-testid="toast">
      {message}
    </div>
  );
}
