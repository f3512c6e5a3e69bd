// The main window: for now it shows its label and the application's version.
import { installSessionLog, invoke, pageLabel } from '../shared/sessionLog';
import { installSkin } from '../shared/skin';
import { useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import './main.css';

installSessionLog(pageLabel);

interface AppInfo {
  version: string;
}

function App() {
  const [version, setVersion] = useState<string>('');
  const [error, setError] = useState<string>('');
  useEffect(() => {
    invoke<AppInfo>('get_app_info')
      .then((info) => setVersion(info.version))
      .catch((e) => setError(String(e)));
  }, []);
  return (
    <main className="shell">
      <h1>Zorva Quillon</h1>
      <p>
        Window: <span data-testid="label">{pageLabel}</span>
      </p>
      <p>
        Version: <span data-testid="version">{version}</span>
      </p>
      {error && <p className="error" data-testid="error">{error}</p>}
    </main>
  );
}

void installSkin();
createRoot(document.getElementById('root')!).render(<App />);
console.log('main window loaded');
